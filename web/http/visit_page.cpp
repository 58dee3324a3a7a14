#include "web/http/visit_page.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "web/http/exchange.h"
#include "web/net/internet.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

using Clock = std::chrono::steady_clock;

// What the caller and the exchange share. The exchange's end callback owns
// it too, so it stays alive after the caller has stopped waiting.
//
// The exchange runs on the internet facility's network thread, the one
// worker every call reuses; its end wakes the waiting thread directly: a
// condition variable for a plain wait, an event posted to the waiting
// event loop otherwise.
struct Exchange {
  ExchangeRecord record;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;                       // guarded by mutex
  QEventLoop* waiter = nullptr;            // guarded by mutex: the loop to wake, while it waits
  std::shared_ptr<net::Transfer> transfer;  // guarded by mutex
  bool abandoned = false;                  // guarded by mutex

  void end() {
    // The form body may hold a password; nobody reads it after the exchange.
    wipe(record.field(5));
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
    // A quit event ends that event loop (it is removed unposted, should the
    // loop go first: the waiting side clears `waiter` before that).
    if (waiter) QCoreApplication::postEvent(waiter, new QEvent(QEvent::Quit));
  }

  // Ends the transfer at once; what it writes into the record is never read.
  void abandon() {
    std::shared_ptr<net::Transfer> t;
    {
      std::lock_guard lock(mutex);
      abandoned = true;
      t = transfer;
    }
    if (t) t->abort();
  }
};

// The exchanges this copy of the web layer started that may not have ended
// yet. Their end callbacks are code of this copy: when the copy goes (its
// library is unloaded, or the process ends) every one of them is ended and
// waited for, so the network thread never runs code that is gone.
class Outstanding {
 public:
  void add(std::shared_ptr<net::Transfer> transfer) {
    std::lock_guard lock(mutex_);
    // Forget those that have ended.
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [](const std::shared_ptr<net::Transfer>& t) { return t->finished(); }),
                     transfers_.end());
    transfers_.push_back(std::move(transfer));
  }
  ~Outstanding() {
    std::vector<std::shared_ptr<net::Transfer>> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(transfers_);
    }
    for (auto& t : left) t->abort();
    for (auto& t : left) t->wait();
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<net::Transfer>> transfers_;
};

Outstanding outstanding;

const std::string kCancelled = "cancelled";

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

enum class WaitEnd { exchangeEnded, timedOut, interrupted };

// Waits for the exchange or the limit, whichever comes first, handling the
// thread's events meanwhile. The limit counts as reached also when the
// exchange ended in the same moment. When the thread's event loops are
// told to end (the application is quitting: every loop started from now on
// returns at once) the wait is interrupted instead of spinning.
WaitEnd waitWithEvents(Exchange& exchange, Clock::time_point start, double limitMs) {
  QEventLoop loop;
  bool deadlinePassed = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    deadlinePassed = true;
    loop.quit();
  });
  WaitEnd result = WaitEnd::interrupted;
  for (;;) {
    const double elapsed = elapsedMs(start);
    if (elapsed - limitMs >= -1e-7) {
      result = WaitEnd::timedOut;
      break;
    }
    {
      std::lock_guard lock(exchange.mutex);
      if (exchange.done) {
        result = WaitEnd::exchangeEnded;
        break;
      }
      exchange.waiter = &loop;
    }
    const double remaining = std::min(limitMs - elapsed, 24.0 * 24 * 3600 * 1000);
    deadline.start(std::chrono::milliseconds(static_cast<long long>(std::ceil(remaining))));
    deadlinePassed = false;
    loop.exec();  // ends when the exchange's end is posted or the deadline fires
    bool done;
    {
      std::lock_guard lock(exchange.mutex);
      exchange.waiter = nullptr;
      done = exchange.done;
    }
    // Neither the exchange's end nor the deadline: the loop was told to end
    // from outside (while the application quits it even returns at once).
    if (!done && !deadlinePassed) break;
  }
  return result;
}

WaitEnd waitPlain(Exchange& exchange, Clock::time_point start, double limitMs) {
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(limitMs));
  std::unique_lock lock(exchange.mutex);
  for (;;) {
    if (elapsedMs(start) - limitMs >= -1e-7) return WaitEnd::timedOut;
    if (exchange.done) return WaitEnd::exchangeEnded;
    exchange.ended.wait_until(lock, deadline);
  }
}

}  // namespace

struct VisitCancel::Calls {
  mutable std::mutex mutex;
  bool cancelled = false;
  std::vector<std::shared_ptr<Exchange>> waiting;

  // False when already cancelled: the call then fetches nothing.
  bool add(const std::shared_ptr<Exchange>& exchange) {
    std::lock_guard lock(mutex);
    if (cancelled) return false;
    waiting.push_back(exchange);
    return true;
  }
  void remove(const std::shared_ptr<Exchange>& exchange) {
    std::lock_guard lock(mutex);
    waiting.erase(std::remove(waiting.begin(), waiting.end(), exchange), waiting.end());
  }
};

VisitCancel::VisitCancel() : calls_(std::make_unique<Calls>()) {}
VisitCancel::~VisitCancel() = default;

void VisitCancel::cancel() {
  std::vector<std::shared_ptr<Exchange>> waiting;
  {
    std::lock_guard lock(calls_->mutex);
    calls_->cancelled = true;
    waiting = calls_->waiting;
  }
  // Each aborted transfer ends its exchange, whose end wakes the waiting
  // call at once.
  for (const auto& exchange : waiting) exchange->abandon();
}

bool VisitCancel::cancelled() const {
  std::lock_guard lock(calls_->mutex);
  return calls_->cancelled;
}

const std::string& cancelledFailure() { return kCancelled; }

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

  // Under a cancel the call is known before its exchange starts, so a
  // cancel at any moment reaches it.
  VisitCancel::Calls* calls = options.cancel ? options.cancel->calls_.get() : nullptr;
  if (calls && !calls->add(exchange)) {
    if (options.failureOut) *options.failureOut = kCancelled;
    return {};
  }
  struct Leave {
    VisitCancel::Calls* calls;
    const std::shared_ptr<Exchange>& exchange;
    ~Leave() {
      if (calls) calls->remove(exchange);
    }
  } leave{calls, exchange};

  // The exchange keeps its record alive until it ends, also when this call
  // has stopped waiting for it.
  auto transfer = startExchange(record, [exchange] { exchange->end(); });
  if (transfer) outstanding.add(transfer);
  {
    std::lock_guard lock(exchange->mutex);
    exchange->transfer = transfer;
    if (exchange->abandoned && transfer) transfer->abort();
  }

  WaitEnd end = onEventLoopThread() ? waitWithEvents(*exchange, start, limitMs) : waitPlain(*exchange, start, limitMs);
  if (end == WaitEnd::interrupted) {
    // The program is closing: the exchange ends now, and the call with it.
    exchange->abandon();
    end = waitPlain(*exchange, start, limitMs);
    if (end == WaitEnd::exchangeEnded) {
      if (options.failureOut) *options.failureOut = "interrupted";
      return {};
    }
  }

  // Cancelled before its page had arrived whole: nothing of it is used.
  if (options.cancel && options.cancel->cancelled()) {
    bool pageArrived;
    {
      std::lock_guard lock(exchange->mutex);
      pageArrived = end == WaitEnd::exchangeEnded && exchange->done && record.failure.empty();
    }
    if (!pageArrived) {
      exchange->abandon();
      if (options.failureOut) *options.failureOut = kCancelled;
      return {};
    }
  }

  if (end == WaitEnd::timedOut) {
    exchange->abandon();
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
