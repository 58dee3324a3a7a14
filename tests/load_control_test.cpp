// Load control in the real, dressed main window: cancelling list, detail
// and nested loads (Esc and the list's context menu) against a server that
// never answers, walking every page of a category of the demo catalogue
// (a circle and an entry listed twice), a walk cancelled, broken midway or
// stopped at its page limit, and the list filter (letter case, traditional
// and simplified characters, rows arriving while it is open).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "app/core/categories.h"
#include "app/core/program_state.h"
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/catalogue/list_filter.h"
#include "app/gui/links/link_actions.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "demo/catalogue.h"  // the demo site's content generator
#include "skin/setup.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/dressed_demo_window.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"
#include "tests/support/message_boxes.h"
#include "tests/support/raw_http_server.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;
using Site = demo::CatalogueSite;

namespace {

constexpr int kSlowCategory = 48;  // the demo answers its list pages after three seconds

std::string g(const std::string& utf8) { return gbkFromUtf8(utf8); }

CannedResponse silent() {
  CannedResponse r;
  r.stall = true;  // reads the request, never answers
  return r;
}

std::string listPath(int catalogue, int page) {
  return "/List000/Catalog_" + std::to_string(catalogue) + "_T" + std::to_string(page) + ".html";
}

// A double click as the window system delivers it: press, release, double
// click, release.
void doubleClick(QWidget* viewport, QPoint at) {
  test::sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  test::sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton);
  test::sendMouse(viewport, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  test::sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

// Runs `probe` once, `ms` after now, while a handler waits.
void during(int ms, std::function<void()> probe) { QTimer::singleShot(ms, qApp, std::move(probe)); }

class LoadControlTest : public test::DressedDemoWindow {
 protected:
  void SetUp() override {
    DressedDemoWindow::SetUp();
    if (HasFatalFailure()) return;
    showCatalogue(0);
    version = linkStatusText(*w);
  }

  // The catalogue site is the stalling test server from now on.
  void catalogueOn(RawHttpServer& server) {
    Settings s = sites->settings;
    s.catalogueSiteBase = server.url("");
    setSettings(s);
  }

  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
    QTest::keyClick(target, key, modifiers);
  }
  std::string status() { return linkStatusText(*w); }
  std::string cancelledStatus() { return version + "  " + g("已取消"); }

  // The load buttons as they are when no load runs.
  void expectIdleButtons() {
    EXPECT_FALSE(ui::disabled(w->按钮_加载));
    EXPECT_FALSE(ui::disabled(w->按钮1));
    EXPECT_FALSE(ui::disabled(w->按钮_上一页));
    EXPECT_FALSE(ui::disabled(w->按钮_下一页));
    EXPECT_FALSE(ui::disabled(w->超级列表框_列表读取));
  }

  std::vector<std::string> addresses() {
    std::vector<std::string> out;
    QWidget* lv = w->超级列表框_列表读取;
    for (int i = 0; i < ui::listview::rowCount(lv); ++i) out.push_back(ui::listview::cell(lv, i, 4));
    return out;
  }
  std::vector<std::string> shownTitles() {
    std::vector<std::string> out;
    auto* lv = static_cast<QTreeWidget*>(w->超级列表框_列表读取);
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
      if (!lv->isRowHidden(i, QModelIndex())) out.push_back(lv->topLevelItem(i)->text(0).toStdString());
    return out;
  }
  // Route one's rows of demo pages from..to, each address once, as the
  // demo's generator makes them.
  std::vector<std::string> expectedAddresses(int catalogue, int from, int to) {
    std::vector<std::string> out;
    for (int p = from; p <= to; ++p)
      for (const demo::ListRow& r : site->rows(catalogue, p)) {
        const std::string a = "/Soft/" + std::to_string(catalogue) + "/" + std::to_string(r.id) + ".html";
        if (!r.layoutB && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
      }
    return out;
  }

  std::string version;
};

}  // namespace

TEST_F(LoadControlTest, EscapeCancelsAListLoadAtOnceAndAbortsItsTransfer) {
  RawHttpServer server;
  server.otherwise(silent());
  catalogueOn(server);
  programState().nextPageLink = "/kept";
  QElapsedTimer clock;
  qint64 pressedAt = -1;
  during(300, [&] {
    EXPECT_TRUE(ui::disabled(w->按钮_加载));
    EXPECT_EQ(ui::text(w->按钮_加载), g("加载中..."));
    pressedAt = clock.elapsed();
    press(Qt::Key_Escape);
  });
  ui::combo::setCurrentIndex(w->组合框_类别, 7);
  clock.start();
  w->按钮_加载->click();
  const qint64 endedAt = clock.elapsed();
  ASSERT_GE(pressedAt, 0);
  EXPECT_LT(endedAt - pressedAt, 500) << "the handler ended " << endedAt - pressedAt << " ms after Esc";

  // Ends as for an empty page, without a box; the buttons are back.
  EXPECT_TRUE(boxes->boxes().empty());
  EXPECT_EQ(ui::listview::rowCount(w->超级列表框_列表读取), 0);
  EXPECT_EQ(ui::text(w->按钮_加载), g("加载"));
  expectIdleButtons();
  EXPECT_EQ(status(), cancelledStatus());
  // The transfer was aborted, not left running.
  EXPECT_TRUE(server.waitForOpenConnections(0, std::chrono::seconds(2)));

  // The next load brings back the version text alone; an Esc after a load
  // that ended normally changes nothing.
  setSettings(sites->settings);
  ui::combo::setCurrentIndex(w->组合框_类别, 2);
  w->按钮_加载->click();
  const std::vector<std::string> loaded = addresses();
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(status(), version);
  press(Qt::Key_Escape);
  EXPECT_EQ(status(), version);
  EXPECT_EQ(addresses(), loaded);
}

TEST_F(LoadControlTest, TheListMenuCancelsAPagingLoad) {
  // The demo's slow category answers after three seconds.
  ui::combo::setCurrentIndex(w->组合框_类别, 2);
  w->按钮_加载->click();
  programState().nextPageLink = listPath(categoryTable()[kSlowCategory].catalogueNumber, 1);
  auto* menu = w->超级列表框_列表读取->findChild<QMenu*>(QStringLiteral("列表菜单"));
  ASSERT_NE(menu, nullptr);
  QAction* cancel = menu->findChild<QAction*>(QStringLiteral("列表菜单_取消加载"));
  QAction* all = menu->findChild<QAction*>(QStringLiteral("列表菜单_加载全部页"));
  ASSERT_TRUE(cancel && all);
  emit menu->aboutToShow();
  EXPECT_FALSE(cancel->isEnabled());
  EXPECT_TRUE(all->isEnabled());

  QElapsedTimer clock;
  during(300, [&] {
    emit menu->aboutToShow();
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(all->isEnabled());
    cancel->trigger();
  });
  clock.start();
  w->按钮_下一页->click();
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_EQ(ui::listview::rowCount(w->超级列表框_列表读取), 0);
  EXPECT_EQ(programState().nextPageLink, listPath(categoryTable()[kSlowCategory].catalogueNumber, 1));
  EXPECT_EQ(status(), cancelledStatus());
  EXPECT_TRUE(boxes->boxes().empty());
  expectIdleButtons();
}

TEST_F(LoadControlTest, ACancelledDetailLoadSkipsItsWaitAndStaysOnTheList) {
  RawHttpServer server;
  server.otherwise(silent());
  catalogueOn(server);
  QWidget* lv = w->超级列表框_列表读取;
  const int row = ui::listview::appendRow(lv);
  ui::listview::setCell(lv, row, 0, g("条目"));
  ui::listview::setCell(lv, row, 4, "/Soft/1/100.html");
  QElapsedTimer clock;
  qint64 pressedAt = -1;
  during(300, [&] {
    EXPECT_TRUE(ui::disabled(lv));
    pressedAt = clock.elapsed();
    press(Qt::Key_Escape);
  });
  clock.start();
  doubleClick(static_cast<QTreeWidget*>(lv)->viewport(), QPoint(5, 5));
  ASSERT_GE(pressedAt, 0);
  // No one-second "加载完成" wait.
  EXPECT_LT(clock.elapsed() - pressedAt, 500);
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), 0);
  EXPECT_EQ(ui::text(w->按钮_加载), g("读取"));
  EXPECT_EQ(ui::text(w->读_编辑框_内容), "\r\n\r\n\r\n");
  EXPECT_EQ(ui::checklist::itemCount(w->读_选择列表框_下载链接), 0);
  EXPECT_TRUE(boxes->boxes().empty());
  EXPECT_EQ(status(), cancelledStatus());
  expectIdleButtons();
  EXPECT_TRUE(server.waitForOpenConnections(0, std::chrono::seconds(2)));
}

TEST_F(LoadControlTest, EscapeCancelsNestedLoadsInnermostFirst) {
  RawHttpServer server;
  server.otherwise(silent());
  catalogueOn(server);
  std::vector<std::string> ended;
  during(200, [&] {
    // A detail load inside the list load's wait; Esc inside both.
    during(200, [&] {
      EXPECT_EQ(server.requests().size(), 2u);
      press(Qt::Key_Escape);
    });
    EXPECT_FALSE(loadEntryDetail(*w, server.url("/Soft/1/100.html")));
    ended.push_back("detail");
  });
  ui::combo::setCurrentIndex(w->组合框_类别, 7);
  QElapsedTimer clock;
  clock.start();
  w->按钮_加载->click();
  ended.push_back("list");
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_EQ(ended, (std::vector<std::string>{"detail", "list"}));
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_TRUE(server.waitForOpenConnections(0, std::chrono::seconds(2)));
  EXPECT_TRUE(boxes->boxes().empty());
  EXPECT_EQ(status(), cancelledStatus());
  EXPECT_EQ(ui::text(w->按钮_加载), g("加载"));
  expectIdleButtons();
}

TEST_F(LoadControlTest, WalksEveryPageOnceAndEveryAddressOnce) {
  std::vector<std::string> progress;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const std::string s = status();
    if (progress.empty() || progress.back() != s) progress.push_back(s);
  });
  watch.start(0);
  loadAllListPages(*w, sites->catalogueBase + listPath(Site::kWalkCatalogue, 1));
  watch.stop();

  // Pages 1 to 20; page 20 leads back to page 7, which is not read again;
  // page 2 repeats the last entry of page 1, listed once.
  const std::vector<std::string> want = expectedAddresses(Site::kWalkCatalogue, 1, Site::kWalkPages);
  EXPECT_EQ(addresses(), want);
  EXPECT_EQ(std::set<std::string>(want.begin(), want.end()).size(), want.size());
  EXPECT_EQ(status(), version + "  " + g("已读取 20 页，共 " + std::to_string(want.size()) + " 条"));
  // The watch samples the status between events, so it may miss any one
  // page; it sees some page after the first, counted against the counter's 20.
  const bool counted = std::any_of(progress.begin(), progress.end(), [&](const std::string& s) {
    for (int n = 2; n <= Site::kWalkPages; ++n)
      if (s == version + "  " + g("第 " + std::to_string(n) + "/20 页")) return true;
    return false;
  });
  EXPECT_TRUE(counted);
  // Paging as after a load of the last page read (keep-last).
  EXPECT_EQ(programState().nextPageLink, listPath(Site::kWalkCatalogue, Site::kWalkLoopTarget));
  EXPECT_EQ(programState().prevPageLink, listPath(Site::kWalkCatalogue, Site::kWalkPages - 1));
  EXPECT_EQ(ui::text(w->标签_页数), "20/20");
  EXPECT_TRUE(boxes->boxes().empty());
  expectIdleButtons();
}

TEST_F(LoadControlTest, ShiftClickWalksTheChosenCategory) {
  // A category of a few pages.
  int index = 0;
  for (int i = 1; i < 50 && !index; ++i) {
    const int pages = site->pageCount(categoryTable()[static_cast<std::size_t>(i)].catalogueNumber);
    if (pages >= 2 && pages <= 5) index = i;
  }
  ASSERT_GT(index, 0);
  const int catalogue = categoryTable()[static_cast<std::size_t>(index)].catalogueNumber;
  const int pages = site->pageCount(catalogue);
  ui::combo::setCurrentIndex(w->组合框_类别, index);
  QTest::mouseClick(w->按钮_加载, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(addresses(), expectedAddresses(catalogue, 1, pages));
  EXPECT_EQ(ui::text(w->标签_页数), std::to_string(pages) + "/" + std::to_string(pages));
  // The last page has no "下一页" link: the one that led there stays.
  EXPECT_EQ(programState().nextPageLink, listPath(catalogue, pages));
  EXPECT_EQ(ui::text(w->按钮_加载), g("加载"));
  expectIdleButtons();

  // A plain click loads the first page alone again.
  QTest::mouseClick(w->按钮_加载, Qt::LeftButton);
  EXPECT_EQ(addresses(), expectedAddresses(catalogue, 1, 1));
  EXPECT_EQ(status(), version);
}

TEST_F(LoadControlTest, AWalkCancelledOrBrokenMidwayKeepsItsRows) {
  RawHttpServer server;
  catalogueOn(server);
  const int c = Site::kWalkCatalogue;
  for (int p : {1, 2}) server.on(listPath(c, p), respond(*site->listPage(c, p)));
  server.on(listPath(c, 3), silent());
  const std::vector<std::string> twoPages = expectedAddresses(c, 1, 2);

  during(400, [&] {
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(status(), version + "  " + g("第 3/20 页"));
    press(Qt::Key_Escape);
  });
  QElapsedTimer clock;
  clock.start();
  loadAllListPages(*w, server.url(listPath(c, 1)));
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_EQ(addresses(), twoPages);
  EXPECT_EQ(status(), cancelledStatus());
  EXPECT_EQ(ui::text(w->标签_页数), "2/20");
  EXPECT_TRUE(server.waitForOpenConnections(0, std::chrono::seconds(2)));

  // A page that breaks off: the rows so far stay, the status says where it
  // stopped, and no box is shown.
  CannedResponse drop;
  drop.drop = true;
  server.on(listPath(c, 3), drop);
  loadAllListPages(*w, server.url(listPath(c, 1)));
  EXPECT_EQ(addresses(), twoPages);
  EXPECT_EQ(status(),
            version + "  " +
                g("第 3/20 页未能读取（服务器没有回应），已读取 2 页，共 " + std::to_string(twoPages.size()) + " 条"));
  EXPECT_TRUE(boxes->boxes().empty());
  expectIdleButtons();

  // A page answered with an HTTP error ends the walk the same way, with
  // the status as its reason, rather than counting as a page without rows.
  server.on(listPath(c, 3), respond("<html>busy</html>", {}, "500 Internal Server Error"));
  loadAllListPages(*w, server.url(listPath(c, 1)));
  EXPECT_EQ(addresses(), twoPages);
  EXPECT_EQ(
      status(),
      version + "  " + g("第 3/20 页未能读取（HTTP 500），已读取 2 页，共 " + std::to_string(twoPages.size()) + " 条"));
  expectIdleButtons();
}

// The page limit (WalkMaxPages) ends a walk with the rows read so far and
// says so; a limit the category stays within says nothing.
TEST_F(LoadControlTest, AWalkStopsAtThePageLimitAndSaysSo) {
  const int c = Site::kWalkCatalogue;
  const struct {
    const char* limit;
    int pages;
    bool stopped;
  } cases[] = {{"3", 3, true}, {"1", 1, true}, {"20", 20, false}};
  for (const auto& k : cases) {
    Settings s = sites->settings;
    s.WalkMaxPages = k.limit;
    setSettings(s);
    loadAllListPages(*w, sites->catalogueBase + listPath(c, 1));
    const std::vector<std::string> want = expectedAddresses(c, 1, k.pages);
    EXPECT_EQ(addresses(), want) << k.limit;
    const std::string read = "已读取 " + std::to_string(k.pages) + " 页，共 " + std::to_string(want.size()) + " 条";
    EXPECT_EQ(status(), version + "  " + g(k.stopped ? read + "；已达到页数上限 " + k.limit + "，其余页未读取" : read))
        << k.limit;
    EXPECT_EQ(ui::text(w->标签_页数), std::to_string(k.pages) + "/20");
  }
  EXPECT_TRUE(boxes->boxes().empty());
  expectIdleButtons();
}

TEST_F(LoadControlTest, FilterHidesRowsByTitleAndKeepsThemForEveryReader) {
  const int c = Site::kWalkCatalogue;
  loadListPage(*w, sites->catalogueBase + listPath(c, 1));
  QWidget* lv = w->超级列表框_列表读取;
  const int all = ui::listview::rowCount(lv);
  ASSERT_GT(all, 10);
  QLineEdit* field = listFilterField(*w);
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->isVisible());

  press(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(field->isVisible());
  EXPECT_TRUE(field->hasFocus());
  // Over the list's bottom edge.
  const QRect list = lv->geometry(), over = field->geometry();
  EXPECT_TRUE(list.contains(over)) << over.y() << " " << list.bottom();
  EXPECT_EQ(over.bottom(), list.bottom() - 1);

  // Traditional typed, both forms in the titles.
  const auto titlesWith = [&](std::initializer_list<const char*> parts) {
    std::vector<std::string> out;
    for (int i = 0; i < all; ++i) {
      const std::string t = utf8FromGbk(ui::listview::cell(lv, i, 0));
      for (const char* p : parts)
        if (t.find(p) != std::string::npos) {
          out.push_back(t);
          break;
        }
    }
    return out;
  };
  // Chinese arrives from the input method, committed whole.
  QInputMethodEvent typed;
  typed.setCommitString(QStringLiteral("視頻"));
  QApplication::sendEvent(field, &typed);
  const std::vector<std::string> video = titlesWith({"视频", "視頻"});
  ASSERT_FALSE(video.empty());
  ASSERT_FALSE(titlesWith({"視頻"}).empty()) << "the demo page holds traditional titles";
  EXPECT_EQ(shownTitles(), video);
  // Hidden rows are still there for every reader.
  EXPECT_EQ(ui::listview::rowCount(lv), all);
  EXPECT_FALSE(ui::listview::cell(lv, all - 1, 4).empty());

  // Latin letters in any case.
  field->clear();
  QTest::keyClicks(field, QStringLiteral("gImP"));
  const std::vector<std::string> gimp = titlesWith({"GIMP"});
  ASSERT_FALSE(gimp.empty());
  EXPECT_EQ(shownTitles(), gimp);

  // Rows that arrive while it is open are filtered as well: the next page.
  loadListPage(*w, sites->catalogueBase + listPath(c, 3));
  const int next = ui::listview::rowCount(lv);
  ASSERT_GT(next, 0);
  std::vector<std::string> nextGimp;
  for (int i = 0; i < next; ++i) {
    const std::string t = utf8FromGbk(ui::listview::cell(lv, i, 0));
    if (t.find("GIMP") != std::string::npos) nextGimp.push_back(t);
  }
  EXPECT_EQ(shownTitles(), nextGimp);

  // A double click on a shown row reads that row (not the n-th shown one).
  auto* tree = static_cast<QTreeWidget*>(lv);
  int firstShown = -1;
  for (int i = 0; i < next && firstShown < 0; ++i)
    if (!tree->isRowHidden(i, QModelIndex())) firstShown = i;
  ASSERT_GE(firstShown, 0);
  QApplication::processEvents();  // the list laid out anew
  const QRect rowRect = tree->visualItemRect(tree->topLevelItem(firstShown));
  ASSERT_TRUE(tree->viewport()->rect().contains(rowRect.center()));
  doubleClick(tree->viewport(), rowRect.center());
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), 1);
  EXPECT_NE(programState().detailPageText.find(g("<h1>") + ui::listview::cell(lv, firstShown, 0) + "</h1>"),
            std::string::npos);
  ui::setCurrentPage(w->高级选择夹1, 0);

  // Esc closes the field and shows every row.
  field->setFocus();
  press(Qt::Key_Escape);
  EXPECT_FALSE(field->isVisible());
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(static_cast<int>(shownTitles().size()), next);
}

TEST_F(LoadControlTest, EscapeCancelsALoadBeforeItClosesTheFilter) {
  RawHttpServer server;
  server.otherwise(silent());
  press(Qt::Key_F, Qt::ControlModifier);
  QLineEdit* field = listFilterField(*w);
  ASSERT_TRUE(field->isVisible());
  QTest::keyClicks(field, QStringLiteral("x"));
  during(300, [&] { press(Qt::Key_Escape); });
  loadListPage(*w, server.url("/List000/Catalog_67_T1.html"));
  EXPECT_EQ(status(), cancelledStatus());
  EXPECT_TRUE(field->isVisible());
  EXPECT_EQ(field->text(), QStringLiteral("x"));
  press(Qt::Key_Escape);
  EXPECT_FALSE(field->isVisible());
}

// Pictures of the list page for a look: the walk's progress in the status
// bar, the list's context menu during a load, the cancelled load, and the
// filter field over the list.
TEST_F(LoadControlTest, PicturesOfTheListPage) {
  const auto picture = [this] { return test::widgetPicture(w.get()); };
  const auto save = [](const QImage& image, const char* name) {
    EXPECT_TRUE(image.save(test::outputDir() + "/load_" + name + ".png")) << name;
  };
  RawHttpServer server;
  catalogueOn(server);
  const int c = Site::kWalkCatalogue;
  for (int p : {1, 2}) server.on(listPath(c, p), respond(*site->listPage(c, p)));
  server.on(listPath(c, 3), silent());
  auto* menu = w->超级列表框_列表读取->findChild<QMenu*>(QStringLiteral("列表菜单"));
  ASSERT_NE(menu, nullptr);
  during(400, [&] {
    save(picture(), "walk_progress");
    emit w->超级列表框_列表读取->customContextMenuRequested(QPoint(200, 60));
    QApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    QImage page = picture();
    QPainter(&page).drawImage(menu->pos() - w->pos(), menu->grab().toImage());
    save(page, "list_menu");
    menu->findChild<QAction*>(QStringLiteral("列表菜单_取消加载"))->trigger();
    menu->hide();
  });
  loadAllListPages(*w, server.url(listPath(c, 1)));
  save(picture(), "cancelled");

  press(Qt::Key_F, Qt::ControlModifier);
  QLineEdit* field = listFilterField(*w);
  save(picture().copy(0, 300, 737, 144).scaled(1474, 288), "filter_empty");
  QInputMethodEvent typed;
  typed.setCommitString(QStringLiteral("視頻"));
  QApplication::sendEvent(field, &typed);
  save(picture(), "filter");
  // Many rows, scrolled to the end: the last row stays above the field.
  field->setText(QStringLiteral("i"));
  static_cast<QTreeWidget*>(w->超级列表框_列表读取)->scrollToBottom();
  save(picture().copy(0, 300, 737, 144).scaled(1474, 288), "filter_end");
}
