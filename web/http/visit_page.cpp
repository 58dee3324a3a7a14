#include "web/http/visit_page.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "web/http/exchange.h"
#include "web/http/fetch.h"
#include "web/net/internet.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

bool hasBlankOnly(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// True on a thread that runs Qt events: the application's own thread, or
// any thread inside a running event loop.
bool onEventLoopThread() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  return app->thread() == QThread::currentThread() || QThread::currentThread()->loopLevel() > 0;
}

// Waits for the fetch's end or its deadline, whichever comes first,
// handling the thread's events meanwhile: the transfer's end posts a quit
// event to the waiting loop, the deadline fires a timer. When the thread's
// event loops are told to end (the application is quitting: every loop
// started from now on returns at once) the fetch is given up as
// interrupted instead of spinning.
FetchEnd waitWithEvents(Fetch& fetch) {
  QEventLoop loop;
  bool deadlinePassed = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    deadlinePassed = true;
    loop.quit();
  });
  for (;;) {
    if (auto end = fetch.settle()) return *end;
    // The quit event is removed unposted should the loop go first: the
    // waker is cleared below before that.
    fetch.onEnd([&loop] { QCoreApplication::postEvent(&loop, new QEvent(QEvent::Quit)); });
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(fetch.deadline() - FetchClock::now());
    deadline.start(std::max(remaining, std::chrono::milliseconds(0)));
    deadlinePassed = false;
    loop.exec();  // ends when the transfer's end is posted or the deadline fires
    fetch.onEnd(nullptr);
    // Neither the transfer's end nor the deadline: the loop was told to end
    // from outside (while the application quits it even returns at once).
    if (!fetch.transferEnded() && !deadlinePassed && FetchClock::now() < fetch.deadline()) {
      fetch.abandon(FetchEnd::interrupted);
      return fetch.settle().value_or(FetchEnd::interrupted);
    }
  }
}

}  // namespace

const std::string& cancelledFailure() {
  static const std::string text(fetchEndName(FetchEnd::cancelled));
  return text;
}

const std::string& timeoutText() {
  return "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。"_gbk;
}

std::string visitPage(const std::string& url) {
  std::string copy = url;
  return visitPage(copy);
}

std::string visitPage(std::string& url, const VisitOptions& options) {
  if (hasBlankOnly(url)) return {};
  ExchangeRecord record = getRecord(url);
  url = record.address();
  if (options.method == 1) record.method() = "POST";
  record.proxy() = options.proxy;
  record.headerLines() = options.headers;
  record.body() = options.body;
  record.cookieText() = options.cookies;
  record.followRedirects() = options.followRedirects ? "真"_gbk : "假"_gbk;

  const auto limit = std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds) * 1000);
  // A transfer may go without a byte for as long as the call waits, so a
  // stalled server gives the time-out text, not an empty body.
  record.stallLimitMs = std::max<long>(net::defaultLimits().stallMs,
                                       static_cast<long>(std::min<long long>(limit.count(), 24LL * 24 * 3600 * 1000)));

  auto fetch = Fetch::exchange(std::move(record), limit, options.cancel);
  const FetchEnd end = onEventLoopThread() ? waitWithEvents(*fetch) : fetch->wait();
  if (options.outcomeOut) *options.outcomeOut = fetch->answerOutcome();
  switch (end) {
    case FetchEnd::cancelled:
    case FetchEnd::interrupted:
      if (options.failureOut) *options.failureOut = fetchEndName(end);
      return {};
    case FetchEnd::timedOut:
      if (options.failureOut) *options.failureOut = fetchEndName(end);
      return timeoutText();
    case FetchEnd::page:
    case FetchEnd::failed: break;
  }
  ExchangeRecord& answer = fetch->record();
  if (options.failureOut) *options.failureOut = answer.failure;
  if (options.responseHeadersOut) *options.responseHeadersOut = answer.responseHeaders();
  if (options.cookiesOut) *options.cookiesOut = answer.receivedCookies();
  switch (options.conversionMode) {
    case 1: return utf8ToGbk(answer.page());
    case 2: return big5ToGbkSimplified(answer.page());
    default: return std::move(answer.page());
  }
}

}  // namespace vidorra
