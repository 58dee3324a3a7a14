#include "http/visit_page.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "http/exchange.h"
#include "net/internet.h"
#include "text/convert.h"
#include "text/gbk.h"

namespace vidorra {
namespace {

using Clock = std::chrono::steady_clock;

// What the caller and its worker share. The worker owns it too, so it
// stays alive after the caller has stopped waiting.
struct Exchange {
  Exchange() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Exchange() {
    if (wakeFd >= 0) ::close(wakeFd);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  ExchangeRecord record;
  ExchangeCancel cancel;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;  // guarded by mutex
  // Becomes readable when the worker has ended: an event loop watches it,
  // so the worker never has to reach into the caller's Qt objects.
  const int wakeFd;
};

void runWorker(const std::shared_ptr<Exchange>& exchange);

// The worker threads. Each runs one exchange at a time; a worker whose
// exchange has ended (also one its caller stopped waiting for) waits for
// the next, so a call does not pay for starting a thread. At unload every
// running exchange is aborted and every worker joined.
class Workers {
 public:
  // False when no worker can run the exchange.
  bool run(std::shared_ptr<Exchange> exchange) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    if (idle_ <= queue_.size()) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        if (threads_.empty()) return false;
      }
    }
    queue_.push_back(std::move(exchange));
    wake_.notify_one();
    return true;
  }

  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (auto& exchange : running_) exchange->cancel.abort();
      for (auto& exchange : queue_) exchange->cancel.abort();
      wake_.notify_all();
    }
    for (auto& thread : threads_) thread.join();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;  // stopping
      auto exchange = std::move(queue_.front());
      queue_.pop_front();
      running_.push_back(exchange);
      lock.unlock();
      runWorker(exchange);
      lock.lock();
      running_.erase(std::find(running_.begin(), running_.end(), exchange));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Exchange>> queue_;
  std::vector<std::shared_ptr<Exchange>> running_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

Workers workers;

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

enum class WaitEnd { workerEnded, timedOut, interrupted };

// Waits for the worker or the limit, whichever comes first, handling the
// thread's events meanwhile. The limit counts as reached also when the
// worker ended in the same moment. When the thread's event loops are told
// to end (the application is quitting: every loop started from now on
// returns at once) the wait is interrupted instead of spinning.
WaitEnd waitWithEvents(Exchange& exchange, Clock::time_point start, double limitMs) {
  QEventLoop loop;
  bool ownQuit = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    ownQuit = true;
    loop.quit();
  });
  QSocketNotifier workerEnded(static_cast<qintptr>(exchange.wakeFd), QSocketNotifier::Read);
  QObject::connect(&workerEnded, &QSocketNotifier::activated, &loop, [&] {
    // Once is enough: the worker's end is kept in `done`.
    workerEnded.setEnabled(false);
    ownQuit = true;
    loop.quit();
  });
  for (;;) {
    const double elapsed = elapsedMs(start);
    if (elapsed - limitMs >= -1e-7) return WaitEnd::timedOut;
    {
      std::lock_guard lock(exchange.mutex);
      if (exchange.done) return WaitEnd::workerEnded;
    }
    const double remaining = std::min(limitMs - elapsed, 24.0 * 24 * 3600 * 1000);
    deadline.start(std::chrono::milliseconds(static_cast<long long>(std::ceil(remaining))));
    ownQuit = false;
    loop.exec();  // ends when the worker signals its end or the deadline fires
    if (!ownQuit) return WaitEnd::interrupted;
  }
}

WaitEnd waitPlain(Exchange& exchange, Clock::time_point start, double limitMs) {
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(limitMs));
  std::unique_lock lock(exchange.mutex);
  for (;;) {
    if (elapsedMs(start) - limitMs >= -1e-7) return WaitEnd::timedOut;
    if (exchange.done) return WaitEnd::workerEnded;
    exchange.ended.wait_until(lock, deadline);
  }
}

void runWorker(const std::shared_ptr<Exchange>& exchange) {
  httpExchange(exchange->record, &exchange->cancel);
  // The form body may hold a password; nobody reads it after the exchange.
  wipe(exchange->record.field(5));
  {
    std::lock_guard lock(exchange->mutex);
    exchange->done = true;
    exchange->ended.notify_all();
  }
  if (exchange->wakeFd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(exchange->wakeFd, &one, sizeof one);
  }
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
  // A transfer may go without a byte for as long as the call waits, so a
  // stalled server gives the time-out text, not an empty body.
  record.stallLimitMs = std::max<long>(net::defaultLimits().stallMs,
                                       static_cast<long>(std::min(limitMs, 24.0 * 24 * 3600 * 1000)));

  // Without a worker the call ends as a time-out when the limit is reached.
  workers.run(exchange);

  WaitEnd end = exchange->wakeFd >= 0 && onEventLoopThread() ? waitWithEvents(*exchange, start, limitMs)
                                                              : waitPlain(*exchange, start, limitMs);
  if (end == WaitEnd::interrupted) {
    // The program is closing: the exchange ends now, and the call with it.
    exchange->cancel.abort();
    end = waitPlain(*exchange, start, limitMs);
    if (end == WaitEnd::workerEnded) {
      if (options.failureOut) *options.failureOut = "interrupted";
      return {};
    }
  }

  if (end == WaitEnd::timedOut) {
    // The worker is abandoned: its transfer ends at once, and what it
    // writes into the record is never read.
    exchange->cancel.abort();
    if (options.failureOut) *options.failureOut = "timed out";
    return timeoutText();
  }

  if (options.failureOut) *options.failureOut = record.failure;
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
