#include "http/visit_page.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "http/exchange.h"
#include "text/convert.h"
#include "text/gbk.h"

namespace vidorra {
namespace {

using Clock = std::chrono::steady_clock;

// What the caller and its worker share. The worker owns it too, so it
// stays alive after the caller has stopped waiting.
struct Exchange {
  ExchangeRecord record;
  ExchangeCancel cancel;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;         // guarded by mutex
  QEventLoop* loop = nullptr;  // the caller's waiting loop, guarded by mutex
};

// Workers whose callers stopped waiting. They are aborted, and joined as
// soon as they end; at unload every one of them is aborted and joined.
class AbandonedWorkers {
 public:
  void add(std::thread worker, std::shared_ptr<Exchange> exchange) {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      bool done;
      {
        std::lock_guard exchangeLock(it->second->mutex);
        done = it->second->done;
      }
      if (done) {
        it->first.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    workers_.emplace_back(std::move(worker), std::move(exchange));
  }

  ~AbandonedWorkers() {
    std::lock_guard lock(mutex_);
    for (auto& [worker, exchange] : workers_) exchange->cancel.abort();
    for (auto& [worker, exchange] : workers_) worker.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::thread, std::shared_ptr<Exchange>>> workers_;
};

AbandonedWorkers abandonedWorkers;

bool hasBlankOnly(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// True on a thread that runs Qt events: the application's own thread, or
// any thread inside a running event loop.
bool onEventLoopThread() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  return app->thread() == QThread::currentThread() || QThread::currentThread()->loopLevel() > 0;
}

double elapsedMs(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for the worker or the limit, whichever comes first, handling the
// thread's events meanwhile. True when the limit was reached (also when
// the worker ended in the same moment).
bool waitWithEvents(Exchange& exchange, Clock::time_point start, double limitMs) {
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  {
    std::lock_guard lock(exchange.mutex);
    exchange.loop = &loop;
  }
  bool timedOut = false;
  for (;;) {
    const double elapsed = elapsedMs(start);
    if (elapsed - limitMs >= -1e-7) {
      timedOut = true;
      break;
    }
    {
      std::lock_guard lock(exchange.mutex);
      if (exchange.done) break;
    }
    const double remaining = std::min(limitMs - elapsed, 24.0 * 24 * 3600 * 1000);
    deadline.start(std::chrono::milliseconds(static_cast<long long>(std::ceil(remaining))));
    loop.exec();  // ends when the worker posts its end or the deadline fires
  }
  std::lock_guard lock(exchange.mutex);
  exchange.loop = nullptr;
  return timedOut;
}

bool waitPlain(Exchange& exchange, Clock::time_point start, double limitMs) {
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(limitMs));
  std::unique_lock lock(exchange.mutex);
  for (;;) {
    if (elapsedMs(start) - limitMs >= -1e-7) return true;
    if (exchange.done) return false;
    exchange.ended.wait_until(lock, deadline);
  }
}

void runWorker(const std::shared_ptr<Exchange>& exchange) {
  httpExchange(exchange->record, &exchange->cancel);
  std::lock_guard lock(exchange->mutex);
  exchange->done = true;
  exchange->ended.notify_all();
  if (QEventLoop* loop = exchange->loop)
    QMetaObject::invokeMethod(loop, [loop] { loop->quit(); }, Qt::QueuedConnection);
}

}  // namespace

const std::string& timeoutText() {
  return "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。"_gbk;
}

std::string visitPage(const std::string& url) {
  std::string copy = url;
  return visitPage(copy);
}

std::string visitPage(std::string& url, const VisitOptions& options) {
  if (hasBlankOnly(url)) return {};
  if (!startsWith(url, "http://") && !startsWith(url, "https://")) url = "http://" + url;

  auto exchange = std::make_shared<Exchange>();
  ExchangeRecord& record = exchange->record;
  record.field(1) = url;
  record.field(2) = options.method == 1 ? "POST" : "GET";
  record.field(3) = options.proxy;
  record.field(4) = options.headers;
  record.field(5) = options.body;
  record.field(6) = options.cookies;
  record.field(7) = options.followRedirects ? "真"_gbk : "假"_gbk;

  const auto start = Clock::now();
  const double limitMs = static_cast<double>(options.timeoutSeconds) * 1000.0;

  std::thread worker;
  try {
    worker = std::thread([exchange] { runWorker(exchange); });
  } catch (const std::system_error&) {
    // No worker: the call ends as a time-out when the limit is reached.
  }

  const bool timedOut =
      onEventLoopThread() ? waitWithEvents(*exchange, start, limitMs) : waitPlain(*exchange, start, limitMs);

  if (timedOut) {
    if (worker.joinable()) {
      exchange->cancel.abort();
      abandonedWorkers.add(std::move(worker), exchange);
    }
    return timeoutText();
  }
  worker.join();

  if (options.responseHeadersOut) *options.responseHeadersOut = record.field(6);
  if (options.cookiesOut) *options.cookiesOut = record.field(2);
  switch (options.conversionMode) {
    case 1:
      return utf8ToGbk(record.field(1));
    case 2:
      return big5ToGbkSimplified(record.field(1));
    default:
      return std::move(record.field(1));
  }
}

}  // namespace vidorra
