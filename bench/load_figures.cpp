// Figures of load control in the real main window (offscreen platform):
//   cancel_latency_ms      Esc (a key press through the window's shortcut)
//                          to the end of the load button's handler, while
//                          the server stalls (median)
//   walk_pages_per_second  every page of the demo catalogue's 20-page
//                          category, read by the window's walk against the
//                          demo sites on loopback (median of whole walks)
//   filter_ms              a one-character change of the list filter over
//                          10,000 rows, through the shown list's repaint
//                          (median of adding and removing a character)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core/program_state.h"
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/catalogue/list_filter.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "bench/demo_sites.h"
#include "bench/quick.h"
#include "demo/catalogue.h"  // the demo site's content generator
#include "tests/support/raw_http_server.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Esc to the handler's end, the list load waiting on a server that never
// answers. False when a round did not end by the cancel.
bool cancelLatency(MainWindow& w, const Settings& demo, std::vector<double>& out) {
  test::RawHttpServer server;
  test::CannedResponse silent;
  silent.stall = true;
  server.otherwise(silent);
  Settings s = demo;
  s.catalogueSiteBase = server.url("");
  setSettings(s);
  ui::combo::setCurrentIndex(w.组合框_类别, 7);
  const int rounds = bench::rounds(40, 4);
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer clock;
    qint64 pressed = -1;
    QTimer::singleShot(30, &w, [&] {
      pressed = clock.nsecsElapsed();
      QTest::keyClick(&w, Qt::Key_Escape);
    });
    clock.start();
    w.按钮_加载->click();  // returns when the handler ends
    const qint64 ended = clock.nsecsElapsed();
    if (pressed < 0 || ended - pressed > 5'000'000'000LL) return false;
    out.push_back(static_cast<double>(ended - pressed) / 1e6);
  }
  setSettings(demo);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  test::DemoSites sites(VIDORRA_DEMO_SITES);
  if (!bench::useDemoSites(sites, "load_figures")) return 1;
  const Settings& demo = sites.settings;

  const auto window = makeMainWindow();
  MainWindow& w = *window;
  w.show();
  w.activateWindow();
  if (!QTest::qWaitForWindowActive(&w)) {
    std::fprintf(stderr, "load_figures: the window did not become active\n");
    return 1;
  }
  ui::setCurrentPage(w.高级选择夹, 1);

  // --- cancel_latency_ms
  std::vector<double> cancel;
  if (!cancelLatency(w, demo, cancel)) {
    std::fprintf(stderr, "load_figures: Esc did not end the stalled load\n");
    return 1;
  }

  // --- walk_pages_per_second
  const std::string first =
      sites.catalogueBase + "/List000/Catalog_" + std::to_string(demo::CatalogueSite::kWalkCatalogue) + "_T1.html";
  loadAllListPages(w, first);  // warm: connection, pattern compiles
  std::vector<double> walks;
  for (int i = 0, n = bench::rounds(15, 2); i < n; ++i) {
    QElapsedTimer t;
    t.start();
    loadAllListPages(w, first);
    walks.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
  if (programState().pageCounterText != "20/20") {
    std::fprintf(stderr, "load_figures: the walk ended at page %s\n", programState().pageCounterText.c_str());
    return 1;
  }

  // --- filter_ms: 10,000 rows of demo titles
  const demo::CatalogueSite site(demo::CatalogueSite::kDefaultSeed, sites.catalogueBase, "", "");
  QWidget* lv = w.超级列表框_列表读取;
  ui::listview::deleteAllRows(lv);
  for (int page = 1; ui::listview::rowCount(lv) < 10000; ++page) {
    for (int catalogue : demo::CatalogueSite::catalogueNumbers()) {
      for (const demo::ListRow& r : site.rows(catalogue, page)) {
        if (ui::listview::rowCount(lv) >= 10000) break;
        const int row = ui::listview::appendRow(lv);
        ui::listview::setCell(lv, row, 0, gbkFromUtf8(r.title));
        ui::listview::setCell(lv, row, 3, r.date);
      }
    }
    if (page > 200) break;
  }
  openListFilter(w);
  QLineEdit* field = listFilterField(w);
  field->setText(QStringLiteral("视"));
  settle(100);
  std::vector<double> filter;
  const QString longer = QStringLiteral("视频"), shorter = QStringLiteral("视");
  for (int i = 0, n = bench::rounds(60, 6); i < n; ++i) {
    QElapsedTimer t;
    t.start();
    field->setText(i % 2 == 0 ? longer : shorter);
    QApplication::processEvents();  // the list's new layout, drawn
    filter.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }

  std::printf("cancel_latency_ms %.3f ms\n", median(cancel));
  std::printf("walk_pages_per_second %.1f pages/s\n", demo::CatalogueSite::kWalkPages / median(walks));
  std::printf("filter_ms %.3f ms\n", median(filter));
  return 0;
}
