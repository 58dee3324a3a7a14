// Time from the click on "加载" to the rows shown in the real window,
// against the demo catalogue site on loopback, next to a bare fetch and
// parse of the same page in the same run. Prints:
//   list_load_ms <median ms> ms
//   list_load_ratio <median window load / median bare fetch-and-parse> ratio
#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/catalogue/parse.h"
#include "app/core/categories.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "bench/demo_sites.h"
#include "bench/quick.h"
#include "web/config/settings.h"
#include "web/http/visit_page.h"

using namespace vidorra;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  test::DemoSites sites(VIDORRA_DEMO_SITES);
  if (!bench::useDemoSites(sites, "catalogue_load_bench")) return 1;

  constexpr int kCategory = 1;
  const auto made = makeMainWindow();
  MainWindow& w = *made;
  w.show();
  ui::setCurrentPage(w.高级选择夹, 1);
  ui::combo::addItem(w.组合框_线路, routeSmart());
  ui::combo::setCurrentIndex(w.组合框_线路, 2);
  ui::combo::setCurrentIndex(w.组合框_类别, kCategory);
  const std::string address = categoryListAddress(kCategory);

  // Warm up both paths (connections, first conversions, pattern compiles).
  for (int i = 0, n = bench::rounds(5, 1); i < n; ++i) {
    w.按钮_加载->click();
    (void)parseListPage(catalogueText(visitPage(address)), ListRoute::smart);
  }

  const int kRounds = bench::rounds(40, 5);
  std::vector<double> window, bare;
  std::size_t rows = 0;
  for (int i = 0; i < kRounds; ++i) {
    auto t = Clock::now();
    w.按钮_加载->click();           // returns once the rows are in the list view
    QApplication::processEvents();  // and drawn
    window.push_back(msSince(t));

    t = Clock::now();
    const ListPage p = parseListPage(catalogueText(visitPage(address)), ListRoute::smart);
    bare.push_back(msSince(t));
    rows = p.rows.size();
  }
  if (rows == 0 || ui::listview::rowCount(w.超级列表框_列表读取) != static_cast<int>(rows)) {
    std::fprintf(stderr, "catalogue_load_bench: the window shows %d rows, the page has %zu\n",
                 ui::listview::rowCount(w.超级列表框_列表读取), rows);
    return 1;
  }
  const double windowMs = median(window), bareMs = median(bare);
  std::printf("list_load_ms %.3f ms\n", windowMs);
  std::printf("list_load_ratio %.3f ratio\n", windowMs / bareMs);
  return 0;
}
