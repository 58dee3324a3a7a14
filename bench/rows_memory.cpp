// Resident memory that 10,000 list rows add to the main window: the idle
// window is measured, one list page of 10,000 rows is loaded through the
// load button from a loopback server, and the window is measured again.
// Before each reading the allocator hands back what it keeps free (as the
// window does when it is deactivated), so the figure is what the rows hold.
// Prints:
//   rows_10k_rss_mb <growth> MB
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/core/categories.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "tests/support/raw_http_server.h"
#include "web/config/settings.h"

using namespace vidorra;

namespace {

constexpr int kRows = 10000;

// A list page of `rows` rows in the catalogue's first layout (UTF-8, as
// the site sends it), each with its own title.
std::string listPage(int rows) {
  std::string page = "<html><body><table>\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i + 1);
    page += "        <TR bgcolor=\"#FFFFFF\"> \n          <td>2010-12-" + std::to_string(i % 28 + 1) +
            "</td>\n          <td> <a href=\"/Soft/67/" + n + ".html\">视频教程第" + n +
            "集 Photoshop 平面设计入门</a>\n推荐</td>\n          <th>" + std::to_string(i % 900 + 10) +
            ".5MB</th>\n        </tr>\n";
  }
  return page + "</table></body></html>\n";
}

double residentMb() {
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  test::RawHttpServer server;
  Settings s = defaultSettings();
  s.catalogueSiteBase = server.url("/");
  s.catalogueSiteBase.pop_back();
  s.ServiceSiteBase = "http://127.0.0.1:1";
  setSettings(s);
  constexpr int kCategory = 1;
  const std::string address = categoryListAddress(kCategory);
  server.on(address.substr(s.catalogueSiteBase.size()), test::respond(listPage(kRows)));

  const auto window = makeMainWindow();
  MainWindow& w = *window;
  w.show();
  ui::setCurrentPage(w.高级选择夹, 1);
  ui::combo::setCurrentIndex(w.组合框_类别, kCategory);
  settle(500);
  const double before = residentMb();

  w.按钮_加载->click();  // returns once the rows are in the list view
  settle(500);
  const double after = residentMb();
  const int shown = ui::listview::rowCount(w.超级列表框_列表读取);
  if (shown != kRows) {
    std::fprintf(stderr, "rows_memory: the window shows %d rows, the page has %d\n", shown, kRows);
    return 1;
  }
  std::printf("rows_10k_rss_mb %.1f MB\n", after - before);
  return 0;
}
