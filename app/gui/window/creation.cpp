#include "app/gui/window/creation.h"

#include "app/core/program_state.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/browser_page.h"
#include "app/gui/window/main_window.h"
#include "web/config/settings.h"
#include "web/http/visit_page.h"

namespace vidorra {

void placeAnnouncementBrowser(MainWindow& w) {
  ui::setWidth(w.超文本浏览框_公告, 747);
  ui::setHeight(w.超文本浏览框_公告, 329);
  ui::setLeft(w.超文本浏览框_公告, -12);
  ui::setTop(w.超文本浏览框_公告, -17);
}

void continueWindowCreation(MainWindow& w) {
  MainWindow* win = &w;
  QObject::connect(win, &MainWindow::sizeChanged, win, [win] { placeAnnouncementBrowser(*win); });
  BrowserPageLoader::of(w.超文本浏览框_公告)->load(settings().ServiceSiteBase + "/qelmar/sg/index.html");

  ProgramState& state = programState();
  state.pluginListAddress = settings().ServiceSiteBase + "/qelmar/cj.html";

  // The configuration page is kept as received: no code-page conversion,
  // ended at its first zero byte like any text.
  std::string config = visitPage(settings().ServiceSiteBase + "/qelmar/peiz/configure.html");
  if (const std::size_t zero = config.find('\0'); zero != std::string::npos) config.resize(zero);
  state.remoteConfigText = std::move(config);

  // Closed while the page was awaited: the program is ending, nothing more
  // is started.
  if (w.closed()) return;

  w.startPages();
}

}  // namespace vidorra
