#include "app/window/browser_page.h"

#include <QStringDecoder>
#include <QTextBrowser>

#include "app/toolkit/ui.h"
#include "web/http/exchange.h"
#include "web/text/gbk.h"

namespace vidorra {

struct BrowserPageLoader::Fetch {
  ExchangeRecord record;
  ExchangeCancel cancel;
  bool timedOut = false;  // window thread only
};

BrowserPageLoader::BrowserPageLoader(QTextBrowser* browser) : QObject(browser), browser_(browser) {
  setObjectName(QStringLiteral("browserPageLoader"));
  limit_.setSingleShot(true);
  limit_.setInterval(kTimeLimitMs);
  connect(&limit_, &QTimer::timeout, this, [this] {
    if (!fetch_) return;
    fetch_->timedOut = true;
    fetch_->cancel.cancel();  // the worker ends at once and reports
  });
}

BrowserPageLoader::~BrowserPageLoader() { stop(); }

BrowserPageLoader* BrowserPageLoader::of(QTextBrowser* browser) {
  if (auto* loader = browser->findChild<BrowserPageLoader*>(QString(), Qt::FindDirectChildrenOnly)) return loader;
  return new BrowserPageLoader(browser);
}

void BrowserPageLoader::stop() {
  limit_.stop();
  if (fetch_) fetch_->cancel.cancel();
  if (worker_.joinable()) worker_.join();
  fetch_.reset();
}

void BrowserPageLoader::load(std::string address) {
  stop();
  if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) address = "http://" + address;
  address_ = address;
  auto fetch = std::make_shared<Fetch>();
  fetch->record.field(1) = address;
  fetch->record.field(2) = "GET";
  fetch->record.field(7) = "真"_gbk;
  fetch_ = fetch;
  limit_.start();
  // The worker is joined before this object goes away, so posting to it
  // from the worker is safe; a report that comes after a newer load has
  // started is recognised by its fetch and ignored.
  worker_ = std::thread([this, fetch] {
    httpExchange(fetch->record, &fetch->cancel);
    QMetaObject::invokeMethod(this, [this, fetch] { arrived(fetch); }, Qt::QueuedConnection);
  });
}

void BrowserPageLoader::arrived(const std::shared_ptr<Fetch>& fetch) {
  if (fetch != fetch_) return;
  limit_.stop();
  if (worker_.joinable()) worker_.join();
  fetch_.reset();
  const std::string& body = fetch->record.field(1);
  if (fetch->timedOut || body.empty()) {
    browser_->clear();
  } else {
    browser_->setHtml(decodeHtmlPage(body));
  }
  emit finished();
}

QString decodeHtmlPage(const std::string& bytes) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QStringDecoder decoder = QStringDecoder::decoderForHtml(view);
  if (!decoder.isValid()) return ui::toQ(bytes);
  return decoder.decode(view);
}

}  // namespace vidorra
