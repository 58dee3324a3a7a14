// A web page shown in a hypertext browser box.
//
// The page is fetched through the program's own web layer (same request
// headers and cookie store as every other request) by the fetch core, so
// the window never waits for it; its HTML is put into the browser on
// the window thread once it has arrived. Nothing on the page is run, and
// the browser loads nothing else by itself (no pictures, no style sheets,
// no local files). An unreachable page leaves the browser empty.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

#include "web/http/fetch.h"

class QTextBrowser;

namespace vidorra {

class BrowserPageLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTimeLimitMs = 60000;

  // Loads pages into `browser`; owned by it.
  explicit BrowserPageLoader(QTextBrowser* browser);
  ~BrowserPageLoader() override;

  // The loader of a browser, created on first use.
  static BrowserPageLoader* of(QTextBrowser* browser);

  // Starts loading the page at `address` (GBK); a load still running is
  // given up. An address without a scheme gets "http://".
  void load(std::string address);

  const std::string& address() const { return address_; }
  bool busy() const { return fetch_ != nullptr; }

 signals:
  // The browser shows the page (or is empty when it could not be had).
  void finished();

 private:
  void stop();
  void arrived(const std::shared_ptr<Fetch>& fetch);

  QTextBrowser* browser_;
  std::string address_;
  std::shared_ptr<Fetch> fetch_;
  QTimer limit_;
};

// The HTML bytes of a page as text: the character set named by a byte
// order mark or the page's meta tag, else UTF-8; a character set that
// cannot be decoded here is read as GBK.
QString decodeHtmlPage(const std::string& bytes);

}  // namespace vidorra
