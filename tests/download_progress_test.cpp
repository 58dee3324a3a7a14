// The detail page following the downloads it handed to aria2, in the real,
// dressed main window against the demo sites: the marks of sent links
// become aria2's state of each download (from a real aria2c, and from a
// JSON-RPC server of the test's own whose every request is counted), all
// of them asked in one request a tick; nothing is asked while no sent link
// is shown or the window is hidden; an aria2 that does not answer is asked
// less often and makes no box. A picture of the page with the marks goes to
// the build tree.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QListWidget>
#include <QMenu>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/program_state.h"
#include "app/desktop/hand_over.h"
#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/catalogue/catalogue_page.h"
#include "app/gui/links/download_progress.h"
#include "app/gui/links/link_actions.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/links/aria2_client.h"
#include "app/links/history.h"
#include "app/links/link_export.h"
#include "demo/catalogue.h"  // the demo site's content generator
#include "tests/support/aria2_process.h"
#include "tests/support/dressed_demo_window.h"
#include "tests/support/gui_events.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/scoped_settings.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;
using json = nlohmann::json;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;
using vidorra::test::waitUntil;
using Site = demo::CatalogueSite;

namespace {

// aria2's answer to a multicall of aria2.tellStatus: one result (or fault)
// per download, in the order asked.
CannedResponse statusAnswer(const std::vector<std::string>& each) {
  std::string body = R"({"jsonrpc":"2.0","id":"vidorra-status","result":[)";
  for (std::size_t i = 0; i < each.size(); ++i) body += (i ? "," : "") + each[i];
  return respond(body + "]}");
}
std::string state(const std::string& status, const std::string& completed = "0", const std::string& total = "0") {
  return R"([{"status":")" + status + R"(","completedLength":")" + completed + R"(","totalLength":")" + total +
         R"("}])";
}

const std::string kSecret = "s3cret";

class DownloadProgress : public test::DressedDemoWindow {
 protected:
  static void SetUpTestSuite() {
    DressedDemoWindow::SetUpTestSuite();
    // The window reads aria2's settings in this file.
    ::setenv("VIDORRA_SETTINGS", sites->settingsPath.c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("VIDORRA_SETTINGS");
    DressedDemoWindow::TearDownTestSuite();
  }
  void SetUp() override {
    DressedDemoWindow::SetUp();
    if (HasFatalFailure()) return;
    char tmpl[] = "/tmp/vidorra-progress-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home = tmpl;
    historyFile = home + "/history.sqlite";
    Settings s = settings();
    s.HistoryFile = historyFile;
    setSettings(s);
    secretFile = home + "/aria2.secret";
    ASSERT_TRUE(aria2::writeSecretFile(secretFile, kSecret));
    // The detail page on screen.
    showCatalogue(kDetailPage);
  }
  void TearDown() override {
    DressedDemoWindow::TearDown();
    std::filesystem::remove_all(home);
  }

  void useAria2(const std::string& address, const std::string& secret) {
    ASSERT_TRUE(aria2::saveSettings(sites->settingsPath, {address, secret, ""}));
  }
  // What a double click on the entry's row does.
  void open(Site::LinkDemoEntry e) {
    resetDetailPage(*w);
    loadEntryDetail(*w, sites->catalogueBase + linkDemoPath(e));
  }
  // History rows for shown items, as a send to `address` writes them.
  void recordSent(const std::vector<std::pair<int, std::string>>& itemGids, const std::string& address) {
    links::History history;
    ASSERT_TRUE(history.open(historyFile)) << history.error();
    const std::vector<ShownLink>& shown = CataloguePage::of(*w).shownLinks();
    for (const auto& [i, gid] : itemGids) {
      const auto k = static_cast<std::size_t>(i);
      const std::string real = links::prepare({shown.at(k).item, {}, programState().downloadLinks.at(k)}).real;
      ASSERT_TRUE(history.add({real, "", "", 0, address, gid})) << history.error();
    }
  }
  QStringList shownItems() {
    QStringList out;
    auto* cl = static_cast<QListWidget*>(w->读_选择列表框_下载链接);
    for (int i = 0; i < cl->count(); ++i) out << cl->item(i)->text();
    return out;
  }
  DownloadFollower& follower() { return *CataloguePage::of(*w).downloadFollower(); }
  // Waits (handling the window's events) until the server has had n
  // requests.
  static bool waitForRequests(RawHttpServer& server, std::size_t n) {
    return waitUntil([&] { return server.requests().size() >= n; }, 10000);
  }
  // True when a request arrives within `ms` (once the question under way,
  // if any, has ended).
  bool askedWithin(RawHttpServer& server, int ms) {
    ui::waitForTasks();
    const std::size_t before = server.requests().size();
    return waitUntil([&] { return server.requests().size() > before; }, ms);
  }
  void picture(const char* name) {
    EXPECT_TRUE(test::widgetPicture(w.get()).save(test::outputDir() + "/progress_" + name + ".png")) << name;
  }

  std::string home, historyFile, secretFile;
};

const std::vector<std::string> kGids = {"2089b05ecca3d829", "d270c8a2e3a1c0b0", "00000000000000a1", "00000000000000b2"};

}  // namespace

TEST(ProgressMarks, OnlyKnownStatesAndTheLengthsMakeTheMark) {
  const struct {
    aria2::DownloadStatus status;
    const char* mark;
  } cases[] = {
      {{"active", 42, 100}, "下载中 42%"},
      {{"active", 999, 1000}, "下载中 99%"},  // rounded down: not done yet
      {{"active", 0, 0}, "下载中"},           // total not known yet
      {{"active", -1, -1}, "下载中"},
      {{"active", 300, 100}, "下载中 100%"},  // more than the total claimed
      {{"active", INT64_MAX, INT64_MAX - 1}, "下载中 100%"},
      {{"active", INT64_MAX / 2, INT64_MAX}, "下载中 49%"},  // no overflow
      {{"waiting", 0, 100}, "等待中"},
      {{"paused", 10, 100}, "已暂停"},
      {{"complete", 100, 100}, "已完成"},
      {{"error", 3, 100}, "出错"},
      {{"removed", 0, 0}, "已发送"},
      {{"unknown", -1, -1}, "已发送"},
      {{"<b>active</b>", 42, 100}, "已发送"},  // aria2's own words never reach the item
      {{"", 42, 100}, "已发送"},
  };
  for (const auto& c : cases) EXPECT_EQ(progressMark(c.status), c.mark) << c.status.state;
}

// A JSON-RPC server in aria2's place: the sent items show the state it
// gives, each question asks for every sent download in one request, with
// the secret, and the items of links not sent keep their text.
TEST_F(DownloadProgress, SentItemsShowAria2sStateAskedInOneRequestATick) {
  RawHttpServer server;
  useAria2(server.url("/jsonrpc"), secretFile);
  server.otherwise(
      statusAnswer({state("active", "42", "100"), state("complete", "100", "100"), state("error", "3", "100"),
                    R"({"code":1,"message":"GID 00000000000000b2 is not found"})"}));
  open(Site::kThunderEntry);
  const QStringList before = shownItems();
  ASSERT_EQ(before.size(), 7);
  EXPECT_FALSE(follower().following());
  recordSent({{0, kGids[0]}, {1, kGids[1]}, {2, kGids[2]}, {4, kGids[3]}}, server.url("/jsonrpc"));
  // A fresh load of the entry marks what was sent, then follows it.
  open(Site::kThunderEntry);
  QStringList expected = before;
  expected[0] += "  下载中 42%";
  expected[1] += "  已完成";
  expected[2] += "  出错";
  expected[4] += "  已发送";  // aria2 no longer knows it
  EXPECT_TRUE(waitUntil([&] { return shownItems() == expected; }, 10000)) << shownItems().join("\n").toStdString();
  EXPECT_TRUE(follower().following());
  // Every question, once a second, is one request for all four downloads.
  ASSERT_TRUE(waitForRequests(server, 2));
  for (const std::string& request : server.requests()) {
    const json body = json::parse(request.substr(request.find("\r\n\r\n") + 4), nullptr, false);
    ASSERT_TRUE(body.is_object()) << request;
    EXPECT_EQ(body["method"], "system.multicall");
    const json& calls = body["params"][0];
    ASSERT_EQ(calls.size(), 4u) << request;
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(calls[k]["methodName"], "aria2.tellStatus");
      EXPECT_EQ(calls[k]["params"][0], "token:" + kSecret);
      EXPECT_EQ(calls[k]["params"][1], kGids[k]);
    }
  }
  EXPECT_EQ(shownItems(), expected);
  EXPECT_TRUE(boxes->boxes().empty());
  picture("fake_marks");
}

// No request while no sent link is shown, while the window is hidden or
// minimized, or while the list page is the one shown; asking starts again
// as soon as a sent link is on screen again.
TEST_F(DownloadProgress, NothingIsAskedWhileNoSentLinkIsShownOrTheWindowIsHidden) {
  RawHttpServer server;
  useAria2(server.url("/jsonrpc"), secretFile);
  server.otherwise(statusAnswer({state("complete", "100", "100")}));
  open(Site::kThunderEntry);
  recordSent({{0, kGids[0]}}, server.url("/jsonrpc"));
  open(Site::kFlashgetEntry);
  EXPECT_FALSE(askedWithin(server, 1200));

  open(Site::kThunderEntry);
  ASSERT_TRUE(waitForRequests(server, 1));
  EXPECT_TRUE(waitUntil([&] { return shownItems()[0].endsWith(QStringLiteral("  已完成")); }, 10000));

  const struct {
    const char* what;
    std::function<void()> away, back;
  } aways[] = {
      {"hidden", [&] { w->hide(); }, [&] { w->show(); }},
      {"minimized", [&] { w->showMinimized(); }, [&] { w->showNormal(); }},
      {"list page", [&] { ui::setCurrentPage(w->高级选择夹1, kListPage); },
       [&] { ui::setCurrentPage(w->高级选择夹1, kDetailPage); }},
      {"list cleared", [&] { resetDetailPage(*w); }, [&] { open(Site::kThunderEntry); }},
  };
  for (const auto& a : aways) {
    a.away();
    EXPECT_TRUE(waitUntil([&] { return !follower().following(); }, 5000)) << a.what;
    EXPECT_FALSE(askedWithin(server, 1200)) << a.what;
    a.back();
    EXPECT_TRUE(askedWithin(server, 10000)) << a.what;
  }
  EXPECT_TRUE(boxes->boxes().empty());
}

// An aria2 that closes every connection unanswered: the marks stay, no box
// comes, and each failure doubles the time to the next question; the first
// answer brings back once a second and the state.
TEST_F(DownloadProgress, AnAria2ThatDoesNotAnswerIsAskedLessOftenAndMakesNoBox) {
  RawHttpServer server;
  useAria2(server.url("/jsonrpc"), secretFile);
  CannedResponse drop;
  drop.drop = true;
  server.otherwise(drop);
  open(Site::kThunderEntry);
  const QStringList before = shownItems();
  recordSent({{0, kGids[0]}}, server.url("/jsonrpc"));
  open(Site::kThunderEntry);
  ASSERT_TRUE(waitForRequests(server, 1));
  EXPECT_TRUE(waitUntil([&] { return follower().intervalMs() == 2000; }, 10000));
  ASSERT_TRUE(waitForRequests(server, 2));
  EXPECT_TRUE(waitUntil([&] { return follower().intervalMs() == 4000; }, 10000));
  EXPECT_EQ(shownItems()[0], before[0] + "  已发送");
  EXPECT_TRUE(boxes->boxes().empty());

  server.otherwise(statusAnswer({state("active", "1", "3")}));
  EXPECT_TRUE(waitUntil([&] { return shownItems()[0] == before[0] + "  下载中 33%"; }, 15000));
  EXPECT_EQ(follower().intervalMs(), 1000);
  EXPECT_TRUE(boxes->boxes().empty());
}

// A real aria2c: links of a demo entry and two of a test server's, sent
// from the menu; a finished download, one the server answers 404 and one
// that stalls at 42 of 100 blocks show as aria2 has them.
TEST_F(DownloadProgress, RealAria2sStatesReachTheItems) {
  test::Aria2Process aria;
  ASSERT_TRUE(aria.running()) << aria.error;
  const std::string ariaSecret = home + "/real.secret";
  ASSERT_TRUE(aria2::writeSecretFile(ariaSecret, aria.secret));
  useAria2(aria.rpcAddress, ariaSecret);
  RawHttpServer files;
  files.on("/missing.bin", respond("gone", {}, "404 Not Found"));
  constexpr std::size_t kBlock = 16 * 1024;  // aria2 counts whole blocks of a piece
  CannedResponse stalled;
  stalled.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(100 * kBlock) + "\r\n\r\n";
  stalled.repeat = std::string(kBlock, 'x');
  stalled.repeatCount = 42;
  stalled.stall = true;
  files.on("/stalled.bin", stalled);
  // The file server on loopback stands for a file host the settings name:
  // only so may a send hand aria2 an address of this machine.
  Settings trusted = settings();
  trusted.ServiceSiteBase = "http://" + files.hostPort();
  test::ScopedSettings scoped(trusted);

  open(Site::kFlashgetEntry);
  const QStringList entryItems = shownItems();
  ASSERT_GE(entryItems.size(), 2);
  // Two links of the entry, and the two added (ticked as they come).
  ui::checklist::setTicked(w->读_选择列表框_下载链接, 0, true);
  ui::checklist::setTicked(w->读_选择列表框_下载链接, 1, true);
  ASSERT_EQ(
      addDownloadLinks(*w, {{files.url("/missing.bin"), "missing.bin"}, {files.url("/stalled.bin"), "stalled.bin"}},
                       desktop::kMaxLinkListRows)
          .added,
      2);
  auto* menu = w->读_选择列表框_下载链接->findChild<QMenu*>(QStringLiteral("链接菜单"));
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  QAction* send = menu->findChild<QAction*>(QStringLiteral("链接菜单_发送"));
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(send->isEnabled());
  send->trigger();

  QStringList expected = entryItems;
  expected[0] += "  已完成";
  expected[1] += "  已完成";
  expected << "missing.bin  出错"
           << "stalled.bin  下载中 42%";
  EXPECT_TRUE(waitUntil([&] { return shownItems() == expected; }, 30000)) << shownItems().join("\n").toStdString();
  EXPECT_TRUE(boxes->boxes().empty());
  picture("real_marks");
  files.stop();
}

// Closing the window while a question waits for an aria2 that never
// answers: the question ends at once (its connection closed), and no box.
TEST_F(DownloadProgress, ClosingTheWindowEndsAQuestionAtOnce) {
  RawHttpServer silent;
  CannedResponse never;
  never.stall = true;
  silent.otherwise(never);
  useAria2(silent.url("/jsonrpc"), secretFile);
  open(Site::kThunderEntry);
  recordSent({{0, kGids[0]}}, silent.url("/jsonrpc"));
  open(Site::kThunderEntry);
  ASSERT_TRUE(waitForRequests(silent, 1));
  w->close();
  // Well within the question's own time limit (5 seconds).
  EXPECT_TRUE(silent.waitForClientClose(std::chrono::milliseconds(3000)).has_value());
  ui::waitForTasks();
  EXPECT_FALSE(follower().following());
  EXPECT_TRUE(boxes->boxes().empty());
  silent.stop();
}
