// The end of window creation: the plug-in list address, the configuration
// page kept as received, the background tasks started only after that
// fetch has returned while the window keeps handling events, and the
// announcement browser (loaded without blocking, placed after every size
// change, empty when the site cannot be reached).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/program_state.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/browser_page.h"
#include "app/gui/window/creation.h"
#include "app/gui/window/main_window.h"
#include "tests/support/demo_process.h"
#include "tests/support/raw_http_server.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;
using vidorra::test::DemoSites;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

namespace {

// Waits (handling events) until the browser's loader has finished.
bool waitForAnnouncement(MainWindow& w, int ms = 20000) {
  BrowserPageLoader* loader = BrowserPageLoader::of(w.超文本浏览框_公告);
  QElapsedTimer t;
  t.start();
  while (loader->busy() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return !loader->busy();
}

Settings servedBy(const std::string& base) {
  Settings s = defaultSettings();
  s.ServiceSiteBase = base;
  return s;
}

// A base address where nothing listens.
std::string closedBase() {
  RawHttpServer gone;
  return gone.url("");
}

class WindowCreationTest : public ::testing::Test {
 protected:
  void SetUp() override { releaseProgramState(); }
  void TearDown() override {
    ui::waitForTasks();
    setSettings(defaultSettings());
    releaseProgramState();
  }
};

TEST_F(WindowCreationTest, AgainstTheDemoSites) {
  DemoSites sites(VIDORRA_DEMO_SITES);
  ASSERT_TRUE(sites.running()) << sites.error;
  ASSERT_TRUE(sites.settingsProblems.empty());
  const Settings& demo = sites.settings;
  setSettings(demo);
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  w.created();
  EXPECT_EQ(programState().pluginListAddress, demo.ServiceSiteBase + "/qelmar/cj.html");
  EXPECT_EQ(programState().remoteConfigText.rfind("[Config]\r\nVersion=1.2.1\r\n", 0), 0u);
  ui::waitForTasks();
  EXPECT_EQ(w.意见提交_动画物体->geometry(), QRect(0, 0, 455, 288));
  EXPECT_FALSE(w.意见提交_动画物体->isHidden());

  ASSERT_TRUE(waitForAnnouncement(w));
  EXPECT_EQ(BrowserPageLoader::of(w.超文本浏览框_公告)->address(), demo.ServiceSiteBase + "/qelmar/sg/index.html");
  EXPECT_TRUE(w.超文本浏览框_公告->toPlainText().contains(QStringLiteral("最新公告")));
  EXPECT_EQ(w.超文本浏览框_公告->geometry(), QRect(-12, -17, 747, 329));
}

TEST_F(WindowCreationTest, ConfigurationIsKeptAsReceivedAndTasksStartOnlyAfterItsFetch) {
  RawHttpServer site;
  // GBK bytes that are no UTF-8, then a zero byte: kept unconverted, up to the zero.
  auto config = respond("[Config]\r\nName=" + "服务站"_gbk + std::string("\0tail", 5));
  config.delayMs = 800;
  site.on("/qelmar/peiz/configure.html", config);
  site.on("/qelmar/sg/index.html", respond("<html><body>hello</body></html>"));
  setSettings(servedBy("http://" + site.hostPort()));

  const auto window = makeMainWindow();
  MainWindow& w = *window;
  int ticks = 0;
  bool objectUntouchedMeanwhile = true;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    if (w.意见提交_动画物体->size() != QSize(1, 1)) objectUntouchedMeanwhile = false;
  });
  ticker.start(20);
  w.created();
  ticker.stop();

  EXPECT_GT(ticks, 10);  // the window kept handling events during the fetch
  EXPECT_TRUE(objectUntouchedMeanwhile);
  EXPECT_EQ(programState().remoteConfigText, "[Config]\r\nName="_gbk + "服务站"_gbk);
  ui::waitForTasks();
  EXPECT_EQ(w.意见提交_动画物体->size(), QSize(455, 288));
}

TEST_F(WindowCreationTest, ServiceSiteDownLeavesEmptyTextsAndAnEmptyBrowser) {
  const std::string base = closedBase();
  setSettings(servedBy(base));
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  ui::setText(w.超文本浏览框_公告, "old");
  w.created();
  EXPECT_EQ(programState().remoteConfigText, "");
  EXPECT_EQ(programState().pluginListAddress, base + "/qelmar/cj.html");
  ASSERT_TRUE(waitForAnnouncement(w));
  EXPECT_TRUE(w.超文本浏览框_公告->toPlainText().isEmpty());
  ui::waitForTasks();
  EXPECT_EQ(w.意见提交_动画物体->size(), QSize(455, 288));
}

TEST_F(WindowCreationTest, AnnouncementDoesNotHoldUpTheWindowAndIsDecodedByItsCharset) {
  RawHttpServer site;
  auto page =
      respond(gbkFromUtf8("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                          "</head><body><p>公告：欢迎</p><img src=\"file:///etc/hostname\"></body></html>"));
  page.delayMs = 1500;
  site.on("/qelmar/sg/index.html", page);
  site.on("/qelmar/peiz/configure.html", respond("x"));
  setSettings(servedBy("http://" + site.hostPort()));

  const auto window = makeMainWindow();
  MainWindow& w = *window;
  QElapsedTimer t;
  t.start();
  w.created();
  EXPECT_LT(t.elapsed(), 1400);  // creation did not wait for the announcement
  EXPECT_TRUE(BrowserPageLoader::of(w.超文本浏览框_公告)->busy());
  ASSERT_TRUE(waitForAnnouncement(w));
  EXPECT_TRUE(w.超文本浏览框_公告->toPlainText().contains(QStringLiteral("公告：欢迎")));
  // Nothing named by the page is loaded by the browser itself.
  EXPECT_FALSE(w.超文本浏览框_公告->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isValid());
}

TEST_F(WindowCreationTest, ClosingTheWindowWhileTheAnnouncementLoadsGivesItUp) {
  RawHttpServer site;
  auto stalled = respond("<html>never</html>");
  stalled.delayMs = 30000;
  site.on("/qelmar/sg/index.html", stalled);
  setSettings(servedBy("http://" + site.hostPort()));
  QElapsedTimer t;
  t.start();
  {
    const auto window = makeMainWindow();
    MainWindow& w = *window;
    w.created();
    ui::waitForTasks();  // as the program does before its window goes
    EXPECT_TRUE(BrowserPageLoader::of(w.超文本浏览框_公告)->busy());
  }
  EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(WindowCreationTest, SizeChangePlacesTheAnnouncementBrowser) {
  setSettings(servedBy(closedBase()));
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  w.created();
  w.超文本浏览框_公告->setGeometry(1, 2, 3, 4);
  emit w.sizeChanged();
  EXPECT_EQ(w.超文本浏览框_公告->geometry(), QRect(-12, -17, 747, 329));
  waitForAnnouncement(w);
}

// The whole program: asked to end while its window's creation still waits
// for the configuration page, it ends once that fetch has returned instead
// of entering a message loop without a window.
TEST(ProgramDuringConfigurationFetch, EndsWhenTerminatedWhileTheFetchWaits) {
  RawHttpServer site;
  auto late = respond("late");
  late.delayMs = 2000;
  site.otherwise(late);
  const std::string settingsPath = "/tmp/vidorra-creation-test-" + std::to_string(::getpid()) + ".ini";
  {
    Settings s = servedBy("http://" + site.hostPort());
    std::ofstream f(settingsPath, std::ios::trunc);
    f << "[Settings]\n";
    for (const SettingKey& k : settingKeys())
      f << k.key << "=" << (k.keepUtf8 ? s.*(k.field) : utf8FromGbk(s.*(k.field))) << "\n";
  }
  test::ChildProcess program(VIDORRA_PROGRAM, {},
                             {{"QT_QPA_PLATFORM", "offscreen"}, {"VIDORRA_SETTINGS", settingsPath}},
                             test::Output::Inherit, test::Output::Inherit);
  ASSERT_TRUE(program.started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (!program.catches(SIGTERM) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The configuration request has arrived: the creation handler waits.
  EXPECT_TRUE(site.waitForRequests(1, std::chrono::seconds(30)));
  program.signal(SIGTERM);
  const bool ended = program.waitFor(std::chrono::seconds(30));
  std::remove(settingsPath.c_str());
  ASSERT_TRUE(ended) << "still running after the terminate request";
  EXPECT_EQ(program.exitStatus(), 0);
}

}  // namespace
