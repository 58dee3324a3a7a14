#include "app/gui/window/browser_page.h"

#include <QStringDecoder>
#include <QTextBrowser>

#include "app/gui/toolkit/ui.h"
#include "web/http/fetch.h"
#include "web/net/address.h"

namespace vidorra {

BrowserPageLoader::BrowserPageLoader(QTextBrowser* browser) : QObject(browser), browser_(browser) {
  setObjectName(QStringLiteral("browserPageLoader"));
  limit_.setSingleShot(true);
  limit_.setInterval(kTimeLimitMs);
  // The fetch ends at once and reports as timed out.
  connect(&limit_, &QTimer::timeout, this, [this] {
    if (fetch_) fetch_->abandon(FetchEnd::timedOut);
  });
}

BrowserPageLoader::~BrowserPageLoader() { stop(); }

BrowserPageLoader* BrowserPageLoader::of(QTextBrowser* browser) {
  if (auto* loader = browser->findChild<BrowserPageLoader*>(QString(), Qt::FindDirectChildrenOnly)) return loader;
  return new BrowserPageLoader(browser);
}

void BrowserPageLoader::stop() {
  limit_.stop();
  if (!fetch_) return;
  // No report comes after this: the waker is gone before the fetch is given
  // up (a report already posted goes with this object or is ignored).
  fetch_->onEnd(nullptr);
  fetch_->abandon(FetchEnd::interrupted);
  fetch_.reset();
}

void BrowserPageLoader::load(std::string address) {
  stop();
  address_ = net::withDefaultScheme(std::move(address));
  auto fetch = Fetch::get(address_, {std::chrono::milliseconds(kTimeLimitMs)});
  fetch_ = fetch;
  limit_.start();
  // The end is reported on the window thread; a report that comes after a
  // newer load has started is recognised by its fetch and ignored.
  fetch->onEnd([this, fetch] {
    QMetaObject::invokeMethod(
        this, [this, fetch] { arrived(fetch); }, Qt::QueuedConnection);
  });
}

void BrowserPageLoader::arrived(const std::shared_ptr<Fetch>& fetch) {
  if (fetch != fetch_) return;
  limit_.stop();
  fetch_.reset();
  const std::string& body = fetch->record().page();
  if (fetch->settle() != FetchEnd::page || body.empty()) {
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
