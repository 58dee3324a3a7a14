// Many links at once in the real, dressed main window: "收集全部链接" on
// the list's menu (list order whatever order the entry pages arrive in, a
// failing entry named, Esc keeping what was read, the link menu working on
// the result) and "检查链接" on the link list's menu (each item marked
// with what the demo's file server answered). Pictures of the detail page
// after each go to the build tree.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>
#include <set>

#include "app/catalogue/parse.h"
#include "app/core/program_state.h"
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/catalogue/catalogue_page.h"
#include "app/gui/catalogue/link_harvest.h"
#include "app/gui/links/link_actions.h"
#include "app/gui/toolkit/controls.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/links/aria2_client.h"
#include "app/links/history.h"
#include "app/links/link_check.h"
#include "app/links/link_export.h"
#include "demo/catalogue.h"  // the demo site's content generator
#include "skin/setup.h"
#include "tests/support/aria2_process.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/dressed_demo_window.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"
#include "tests/support/message_boxes.h"
#include "tests/support/raw_http_server.h"
#include "web/config/settings.h"
#include "web/net/address_rule.h"
#include "web/text/gbk.h"

using namespace vidorra;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;
using vidorra::test::waitUntil;
using Site = demo::CatalogueSite;

namespace {

std::string walkPath(int page) { return "/List000/Catalog_93_T" + std::to_string(page) + ".html"; }
std::string entryPath(int id) { return "/Soft/93/" + std::to_string(id) + ".html"; }

class LinkHarvest : public test::DressedDemoWindow {
 protected:
  void SetUp() override {
    DressedDemoWindow::SetUp();
    if (HasFatalFailure()) return;
    showCatalogue(0);
    version = utf8FromGbk(linkStatusText(*w));
  }

  void catalogueOn(RawHttpServer& server) {
    Settings s = sites->settings;
    s.catalogueSiteBase = server.url("");
    setSettings(s);
  }
  // The walk catalogue's first list page on `server` and its entries'
  // pages, entry i answering after delayMs(i); the list is loaded into the
  // window. Returns the entries.
  std::vector<demo::ListRow> listOn(RawHttpServer& server, const std::function<int(std::size_t)>& delayMs) {
    catalogueOn(server);
    server.on(walkPath(1), respond(*site->listPage(Site::kWalkCatalogue, 1)));
    std::vector<demo::ListRow> rows;
    std::set<int> seen;
    for (const demo::ListRow& r : site->rows(Site::kWalkCatalogue, 1))
      if (!r.layoutB && seen.insert(r.id).second) rows.push_back(r);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      CannedResponse answer = respond(*site->detailPage(Site::kWalkCatalogue, rows[i].id));
      answer.delayMs = delayMs(i);
      server.on(entryPath(rows[i].id), answer);
    }
    loadListPage(*w, server.url(walkPath(1)));
    EXPECT_EQ(ui::listview::rowCount(w->超级列表框_列表读取), static_cast<int>(rows.size()));
    return rows;
  }
  static std::vector<links::ExportLink> linksOf(int id) {
    std::vector<links::ExportLink> out;
    for (DetailLink& l : parseDetailLinks(catalogueText(*site->detailPage(Site::kWalkCatalogue, id))))
      out.push_back({std::move(l.item), std::move(l.name), std::move(l.address)});
    return out;
  }

  // Chooses the item of the list's (or the link list's) menu as it is when
  // the menu opens. (The menu is not popped up: the offscreen platform
  // leaves the window inactive once a popup has closed, and Esc would not
  // reach it.)
  void choose(QAbstractScrollArea* list, const char* menuName, const char* item) {
    auto* menu = list->findChild<QMenu*>(QString::fromUtf8(menuName));
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QAction* action = menu->findChild<QAction*>(QString::fromUtf8(item));
    ASSERT_NE(action, nullptr) << item;
    ASSERT_TRUE(action->isEnabled()) << item;
    action->trigger();
  }
  void harvest() { choose(w->超级列表框_列表读取, "列表菜单", "列表菜单_收集全部链接"); }
  bool running() { return CataloguePage::of(*w).loads().running(); }
  bool waitForTheEnd() {
    return waitUntil([this] { return !running(); }) && (ui::waitForTasks(), true);
  }

  std::string status() { return utf8FromGbk(linkStatusText(*w)); }
  std::string content() { return utf8FromGbk(ui::text(w->读_编辑框_内容)); }
  QStringList shownItems() {
    QStringList out;
    auto* cl = static_cast<QListWidget*>(w->读_选择列表框_下载链接);
    for (int i = 0; i < cl->count(); ++i) out << cl->item(i)->text();
    return out;
  }
  void picture(const char* name) {
    EXPECT_TRUE(test::widgetPicture(w.get()).save(test::outputDir() + "/linkwin_" + name + ".png")) << name;
  }

  std::string version;
};

}  // namespace

// Entry pages answering in reverse order, one of them dropped and one
// answered with 404: the detail page lists every link of every entry in
// list order, each after its entry's title, sums up and names the entries
// that failed with their Chinese reasons; the link menu's select-all and
// copy work on the result.
TEST_F(LinkHarvest, CollectsEveryRowsLinksInListOrderAndNamesAFailingEntry) {
  RawHttpServer server;
  const auto rows =
      listOn(server, [](std::size_t i) { return static_cast<int>(20 * (12 - std::min<std::size_t>(i, 12))); });
  ASSERT_GE(rows.size(), 6u);
  CannedResponse drop;
  drop.drop = true;
  server.on(entryPath(rows[2].id), drop);
  server.on(entryPath(rows[4].id), respond("<html>gone</html>", {}, "404 Not Found"));

  harvest();
  EXPECT_TRUE(running());
  // The window answers meanwhile, and the status bar counts the entries.
  std::set<std::string> progress;
  ASSERT_TRUE(waitUntil([&] {
    progress.insert(status());
    return !running();
  }));
  ui::waitForTasks();
  EXPECT_TRUE(progress.count(version + "  第 0/" + std::to_string(rows.size()) + " 条")) << *progress.begin();

  QStringList want;
  std::vector<std::string> addresses;
  std::size_t linkCount = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 2 || i == 4) continue;
    for (const links::ExportLink& l : linksOf(rows[i].id)) {
      const QString title = QString::fromStdString(rows[i].title);
      want << "【" + (title.size() > 12 ? title.left(11) + "…" : title) + "】" + ui::toQ(l.item);
      addresses.push_back(l.address);
      ++linkCount;
    }
  }
  ASSERT_GT(linkCount, rows.size());
  EXPECT_EQ(shownItems(), want);
  EXPECT_EQ(programState().downloadLinks, addresses);
  EXPECT_EQ(ui::currentPage(w->高级选择夹1), kDetailPage);
  const std::string summary =
      "共 " + std::to_string(rows.size()) + " 条，" + std::to_string(linkCount) + " 个链接，2 条未能读取";
  EXPECT_EQ(content().substr(0, summary.size()), summary);
  EXPECT_NE(content().find("未能读取的条目：\r\n" + rows[2].title + "（服务器没有回应）\r\n" + rows[4].title +
                           "（HTTP 404）"),
            std::string::npos)
      << content();
  EXPECT_EQ(status(),
            version + "  已收集 " + std::to_string(rows.size()) + " 条的 " + std::to_string(linkCount) + " 个链接");
  EXPECT_TRUE(boxes->boxes().empty());
  // A list longer than its box: its rows still need no sideways scrolling.
  auto* list = static_cast<QListWidget*>(w->读_选择列表框_下载链接);
  EXPECT_TRUE(list->verticalScrollBar()->isVisible());
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  picture("harvest");

  choose(w->读_选择列表框_下载链接, "链接菜单", "链接菜单_全选");
  choose(w->读_选择列表框_下载链接, "链接菜单", "链接菜单_复制");
  std::string copied;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i != 2 && i != 4)
      for (const links::ExportLink& l : linksOf(rows[i].id)) copied += links::prepare(l).real + "\r\n";
  EXPECT_EQ(ui::clipboardText(), copied);
  // Each link keeps its own item text (without the entry's title) as its
  // name in a file.
  EXPECT_EQ(tickedLinks(*w).front().address, addresses.front());
}

// Esc while an entry page never answers: the entries read before it stay,
// those after it that were read too, and the summary says the rest was not.
TEST_F(LinkHarvest, EscapeKeepsWhatWasRead) {
  RawHttpServer server;
  const auto rows = listOn(server, [](std::size_t) { return 0; });
  ASSERT_GE(rows.size(), 6u);
  CannedResponse silent;
  silent.stall = true;
  server.on(entryPath(rows[3].id), silent);
  Settings s = settings();
  s.HarvestJobs = "1";
  setSettings(s);

  harvest();
  ASSERT_TRUE(waitUntil([&] { return status() == version + "  第 3/" + std::to_string(rows.size()) + " 条"; }));
  ASSERT_TRUE(server.waitForRequests(1 + 4, std::chrono::seconds(10)));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Escape);
  ASSERT_TRUE(waitForTheEnd());
  std::size_t linkCount = 0;
  for (std::size_t i = 0; i < 3; ++i) linkCount += linksOf(rows[i].id).size();
  EXPECT_EQ(shownItems().size(), static_cast<int>(linkCount));
  EXPECT_EQ(content(), "共 3 条，" + std::to_string(linkCount) + " 个链接，0 条未能读取\r\n已取消：列表中的 " +
                           std::to_string(rows.size()) + " 条只读取了 3 条");
  EXPECT_EQ(status(), version + "  已取消，已收集 3 条的 " + std::to_string(linkCount) + " 个链接");
  EXPECT_TRUE(server.waitForOpenConnections(0, std::chrono::seconds(5)));
  EXPECT_FALSE(ui::disabled(w->按钮_加载));
}

// Each link of the demo's check entry: its item shows what the file server
// answered, and the status bar counts them.
TEST_F(LinkHarvest, CheckMarksEachItemWithItsState) {
  const int id = Site::linkDemoId(Site::kCheckEntry);
  resetDetailPage(*w);
  loadEntryDetail(*w, sites->catalogueBase + linkDemoPath(Site::kCheckEntry));
  ui::setCurrentPage(w->高级选择夹1, kDetailPage);
  const QStringList before = shownItems();
  ASSERT_EQ(before.size(), 12);
  choose(w->读_选择列表框_下载链接, "链接菜单", "链接菜单_检查");
  ASSERT_TRUE(waitForTheEnd());
  const QStringList after = shownItems();
  ASSERT_EQ(after.size(), 12);
  const std::string firstSize = sizeText(site->downloadFile(id, 1).size());
  const char* marks[] = {nullptr,  nullptr,  nullptr,    "✓",        nullptr,    "✗ 失效",
                         "✗ 失效", "? 出错", "✗ 已拒绝", "- 未检查", "- 未检查", "- 未检查"};
  EXPECT_EQ(after[0], before[0] + "  ✓ " + QString::fromStdString(firstSize));
  for (int i = 0; i < 12; ++i) {
    if (marks[i]) EXPECT_EQ(after[i], before[i] + "  " + QString::fromUtf8(marks[i])) << i;
    else EXPECT_TRUE(after[i].startsWith(before[i] + "  ✓ ")) << after[i].toStdString();
  }
  EXPECT_EQ(status(), version + "  已检查 12 个链接：5 个可用，2 个失效，2 个出错（1 个已拒绝），3 个未检查");
  picture("check");

  // Two ticked links: only they are checked.
  resetDetailPage(*w);
  loadEntryDetail(*w, sites->catalogueBase + linkDemoPath(Site::kCheckEntry));
  ui::checklist::setTicked(w->读_选择列表框_下载链接, 5, true);
  ui::checklist::setTicked(w->读_选择列表框_下载链接, 0, true);
  choose(w->读_选择列表框_下载链接, "链接菜单", "链接菜单_检查");
  ASSERT_TRUE(waitForTheEnd());
  EXPECT_EQ(shownItems()[5], before[5] + "  ✗ 失效");
  EXPECT_EQ(shownItems()[1], before[1]);
  EXPECT_EQ(status(), version + "  已检查 2 个链接：1 个可用，1 个失效，0 个出错");
  EXPECT_TRUE(boxes->boxes().empty());
}

// A link with a long name in the 270-pixel link list: after the check its
// mark shows whole at the right edge of the visible list (its name
// shortened in the middle), no horizontal scroll bar is needed, and the
// item's tooltip and accessible name hold the full text.
TEST_F(LinkHarvest, TheMarkOfALongItemShowsAtTheListsRightEdge) {
  resetDetailPage(*w);
  loadEntryDetail(*w, sites->catalogueBase + linkDemoPath(Site::kCheckEntry));
  ui::setCurrentPage(w->高级选择夹1, kDetailPage);
  auto* cl = static_cast<QListWidget*>(w->读_选择列表框_下载链接);
  ASSERT_GT(cl->count(), 5);
  // The item's text as a page gives such a link (the list shows it from the
  // page's state, not from the item).
  const QString longName = QStringLiteral("【Mac OS X实战案例精讲】Mac.OS.X实战案例精讲.共20集.第01讲.pdf | 425.1 MB");
  CataloguePage::of(*w).shownLinks()[0].item = gbkFromUtf8(longName.toStdString());
  CataloguePage::of(*w).shownLinks()[5].item = gbkFromUtf8((longName + longName).toStdString());
  choose(cl, "链接菜单", "链接菜单_检查");
  ASSERT_TRUE(waitForTheEnd());
  QApplication::processEvents();

  auto* items = qobject_cast<ui::ReadableItems*>(cl->itemDelegate());
  ASSERT_NE(items, nullptr);
  QWidget* port = cl->viewport();
  const QImage shown = test::widgetPicture(w.get());
  const qreal dpr = shown.devicePixelRatio();
  for (int i : {0, 5}) {
    QListWidgetItem* item = cl->item(i);
    const QString full = item->text();
    const QString mark =
        i == 0 ? QStringLiteral("✓ ") +
                     QString::fromStdString(sizeText(site->downloadFile(Site::linkDemoId(Site::kCheckEntry), 1).size()))
               : QStringLiteral("✗ 失效");
    EXPECT_TRUE(full.startsWith(longName) && full.endsWith(mark)) << full.toStdString();
    // What the row shows: the start of the name, "…", the mark; all of it
    // within the list's visible width.
    const QModelIndex index = cl->model()->index(i, 0);
    const QString text = items->shownText(cl, index);
    EXPECT_TRUE(text.startsWith(QStringLiteral("【Mac")) && text.contains(QChar(0x2026)) && text.endsWith(mark))
        << text.toStdString();
    EXPECT_LE(QFontMetrics(cl->font()).horizontalAdvance(text), port->width()) << text.toStdString();
    // Its pixels: ink up to near the right edge of the visible list.
    const QRect row = cl->visualRect(index).intersected(port->rect());
    int rightmost = -1;
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = row.left(); x <= row.right(); ++x) {
        const QColor c = shown.pixelColor((QPointF(port->mapTo(w.get(), QPoint(x, y))) * dpr).toPoint());
        const QColor g = shown.pixelColor((QPointF(port->mapTo(w.get(), QPoint(row.right(), y))) * dpr).toPoint());
        if (std::abs(c.lightness() - g.lightness()) > 60) rightmost = std::max(rightmost, x);
      }
    EXPECT_GT(rightmost, port->width() - 24) << i;
    // The full text: tooltip and accessible name.
    EXPECT_EQ(item->toolTip(), full);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(cl);
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* cell = nullptr;
    for (int c = 0; c < list->childCount() && !cell; ++c)
      if (QAccessibleInterface* a = list->child(c);
          a && a->text(QAccessible::Name).startsWith(longName) && a->text(QAccessible::Name).endsWith(mark))
        cell = a;
    ASSERT_NE(cell, nullptr) << i;
    EXPECT_EQ(cell->text(QAccessible::Name), full);
  }
  EXPECT_EQ(cl->horizontalScrollBar()->maximum(), 0) << "no scrolling needed to read a mark";
  picture("check_long");
}

// A real aria2 and a history file of the test's own: links sent once are
// left out of the next send to the same aria2 and counted, "重新发送所选链接"
// sends them anyway, and the link list marks what the history holds.
class LinkHistory : public LinkHarvest {
 protected:
  static void SetUpTestSuite() {
    LinkHarvest::SetUpTestSuite();
    ::setenv("VIDORRA_SETTINGS", sites->settingsPath.c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("VIDORRA_SETTINGS");
    LinkHarvest::TearDownTestSuite();
  }
  void SetUp() override {
    LinkHarvest::SetUp();
    aria = std::make_unique<test::Aria2Process>();
    ASSERT_TRUE(aria->running()) << aria->error;
    const std::string secretFile = aria->home + "/aria2.secret";
    ASSERT_TRUE(aria2::writeSecretFile(secretFile, aria->secret));
    ASSERT_TRUE(aria2::saveSettings(sites->settingsPath, {aria->rpcAddress, secretFile, ""}));
    historyFile = aria->home + "/history.sqlite";
    Settings s = settings();
    s.HistoryFile = historyFile;
    setSettings(s);
  }
  void TearDown() override {
    LinkHarvest::TearDown();
    aria.reset();
  }
  void open() {
    resetDetailPage(*w);
    entry = sites->catalogueBase + linkDemoPath(Site::kThunderEntry);
    loadEntryDetail(*w, entry);
    ui::setCurrentPage(w->高级选择夹1, kDetailPage);
  }
  void send(const char* item) {
    choose(w->读_选择列表框_下载链接, "链接菜单", item);
    ASSERT_TRUE(waitUntil([this] { return !aria2SendRunning(*w); }));
    ui::waitForTasks();
  }
  // The item's text followed by the mark of a sent link: "已发送", or
  // aria2's state of the download once the page has asked for it.
  static bool markedSent(const QString& item, const QString& text) {
    for (const char* mark : {"已发送", "等待中", "已完成"})
      if (item == text + "  " + QString::fromUtf8(mark)) return true;
    return item.startsWith(text + QStringLiteral("  下载中"));
  }

  std::unique_ptr<test::Aria2Process> aria;
  std::string historyFile;
  std::string entry;
};

TEST_F(LinkHistory, AlreadySentLinksAreSkippedCountedAndMarked) {
  open();
  const QStringList before = shownItems();
  ASSERT_EQ(before.size(), 7);
  for (int i : {0, 4}) ui::checklist::setTicked(w->读_选择列表框_下载链接, i, true);
  send("链接菜单_发送");
  EXPECT_EQ(status(), version + "  aria2：已添加 2 个链接");
  EXPECT_TRUE(markedSent(shownItems()[0], before[0])) << shownItems()[0].toStdString();
  EXPECT_TRUE(markedSent(shownItems()[4], before[4])) << shownItems()[4].toStdString();
  EXPECT_EQ(shownItems()[1], before[1]);

  links::History history;
  ASSERT_TRUE(history.open(historyFile)) << history.error();
  auto rows = history.rows();
  ASSERT_TRUE(rows && rows->size() == 2u);
  EXPECT_EQ((*rows)[0].entryAddress, utf8FromGbk(entry));
  EXPECT_EQ((*rows)[0].aria2Address, aria->rpcAddress);
  EXPECT_FALSE((*rows)[0].gid.empty());

  // The same two and one more: only the new one goes out.
  ui::checklist::setTicked(w->读_选择列表框_下载链接, 1, true);
  send("链接菜单_发送");
  EXPECT_EQ(status(), version + "  aria2：已添加 1 个链接，2 个已发送过（未重复发送）");
  EXPECT_EQ(history.rows()->size(), 3u);

  // Sent anyway.
  ui::checklist::setTicked(w->读_选择列表框_下载链接, 1, false);
  send("链接菜单_重新发送");
  EXPECT_EQ(status(), version + "  aria2：已添加 2 个链接");
  EXPECT_EQ(history.rows()->size(), 5u);

  // A fresh load of the entry shows what was sent.
  open();
  const QStringList again = shownItems();
  for (int i = 0; i < 7; ++i) {
    if (i <= 1 || i == 4) EXPECT_TRUE(markedSent(again[i], before[i])) << again[i].toStdString();
    else EXPECT_EQ(again[i], before[i]) << i;
  }
  picture("sent");
  // Another aria2 has had nothing yet.
  ASSERT_TRUE(aria2::saveSettings(sites->settingsPath, {"http://127.0.0.1:1/jsonrpc", "", ""}));
  open();
  EXPECT_EQ(shownItems(), before);
  EXPECT_TRUE(boxes->boxes().empty());
}

// Esc while a probe waits for a server that never answers (one probe at a
// time): the link checked before it keeps its mark, the rest has none.
TEST_F(LinkHarvest, EscapeStopsACheck) {
  RawHttpServer server;
  CannedResponse silent;
  silent.stall = true;
  server.on("/never.mp4", silent);
  Settings s = settings();
  s.HarvestJobs = "1";
  // The silent server on loopback stands for a file host the settings
  // name: a check reaches this machine only so.
  s.ServiceSiteBase = "http://" + server.hostPort();
  setSettings(s);
  const int id = Site::linkDemoId(Site::kCheckEntry);
  resetDetailPage(*w);
  loadEntryDetail(*w, sites->catalogueBase + linkDemoPath(Site::kCheckEntry));
  // The sixth link leads to the silent server from now on.
  programState().downloadLinks[5] = server.url("/never.mp4");
  const QStringList before = shownItems();
  for (int i : {0, 5}) ui::checklist::setTicked(w->读_选择列表框_下载链接, i, true);
  choose(w->读_选择列表框_下载链接, "链接菜单", "链接菜单_检查");
  ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Escape);
  ASSERT_TRUE(waitForTheEnd());
  EXPECT_EQ(shownItems()[0], before[0] + "  ✓ " + QString::fromStdString(sizeText(site->downloadFile(id, 1).size())));
  EXPECT_EQ(shownItems()[5], before[5]);
  EXPECT_EQ(status(), version + "  已检查 1 个链接：1 个可用，0 个失效，0 个出错（已取消，其余 1 个未检查）");
  EXPECT_TRUE(server.waitForClientClose(std::chrono::seconds(5)));
}

TEST(LinkMarks, SizesAndStates) {
  EXPECT_EQ(sizeText(0), "0 B");
  EXPECT_EQ(sizeText(1023), "1023 B");
  EXPECT_EQ(sizeText(1024), "1.0 KB");
  EXPECT_EQ(sizeText(1258291), "1.2 MB");
  EXPECT_EQ(sizeText(3ull << 30), "3.0 GB");
  EXPECT_EQ(sizeText(UINT64_MAX), "16.0 EB");
  EXPECT_EQ(checkMark({links::LinkState::ok, 1258291, 200, {}}), "✓ 1.2 MB");
  EXPECT_EQ(checkMark({links::LinkState::ok, std::nullopt, 206, {}}), "✓");
  EXPECT_EQ(checkMark({links::LinkState::missing, std::nullopt, 404, "HTTP 404"}), "✗ 失效");
  EXPECT_EQ(checkMark({links::LinkState::error, std::nullopt, std::nullopt, "refused"}), "? 出错");
  EXPECT_EQ(checkMark({links::LinkState::error, std::nullopt, std::nullopt, net::kPrivateAddressRefused}), "✗ 已拒绝");
  EXPECT_EQ(checkMark({links::LinkState::unchecked, std::nullopt, std::nullopt, {}}), "- 未检查");
}
