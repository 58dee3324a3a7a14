// The window against servers that never answer and files it cannot write:
// closing the window ends every kind of wait at once and shows no message
// box; the member-info task writes nothing once its sign-in is over and
// fetches no avatar from another host; what cannot be saved is said once;
// the announcement loads nothing a page names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "app/core/categories.h"
#include "app/core/program_state.h"
#include "app/gui/member/remembered.h"
#include "app/gui/member/sign_in.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/creation.h"
#include "app/gui/window/main_window.h"
#include "app/member/credential_store.h"
#include "app/member/library_functions.h"
#include "tests/support/fifo_probe.h"
#include "tests/support/gui_events.h"
#include "tests/support/message_boxes.h"
#include "tests/support/program_folder.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/scoped_settings.h"
#include "web/config/settings.h"
#include "web/net/internet.h"
#include "web/text/gbk.h"

namespace fs = std::filesystem;
using namespace vidorra;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

namespace {

const std::string kMarker = "<title>Tavrel官方网(robust)</title>";

// The member site of the whole program: the sign-in library reads its
// settings once, when it is first loaded; each test sets its pages.
RawHttpServer* memberSite = nullptr;
std::string settingsPath;

CannedResponse silent() {
  CannedResponse r;
  r.stall = true;  // reads the request, never answers
  return r;
}

std::string homeWithAvatar(const std::string& path) {
  return "<!--判断会员是否登陆-->\r\n                <img src=\"" + path + "\" width=\"30\" height=\"30\">";
}

std::string memberTable(const std::string& level) {
  const auto cell = [](const std::string& value) {
    return "         <td>x<font color=\"blue\">" + value + "</font></td>\r\n";
  };
  return "      <tr>\r\n" + cell("用户甲") + cell("321") + "      </tr>\r\n      <tr>\r\n" + cell(level) +
         cell("10.1.2.3") + "      </tr>";
}

// A left click on the middle of a control.
void release(QWidget* w) { test::click(w, w->rect().center()); }

class RobustWindowTest : public test::WindowInProgramFolder {
 protected:
  static void SetUpTestSuite() {
    memberSite = new RawHttpServer;
    settingsPath = "/tmp/vidorra-robust-window-" + std::to_string(::getpid()) + ".ini";
    std::ofstream(settingsPath) << "[Settings]\nMemberSiteBase=http://" << memberSite->hostPort()
                                << "\nLoginSuccessMarker=" << kMarker << "\n";
    ::setenv("VIDORRA_SETTINGS", settingsPath.c_str(), 1);
    setSettings(loadSettingsFile(settingsPath, nullptr));
  }
  static void TearDownTestSuite() {
    delete memberSite;
    memberSite = nullptr;
    std::remove(settingsPath.c_str());
    setSettings(defaultSettings());
  }

  void SetUp() override {
    memberSite->on("/home/index.php?r=member/index/login", respond(kMarker));
    memberSite->on("/home/index.php", respond(homeWithAvatar("/avatar.jpg")));
    memberSite->on("/home/index.php?r=member/index/welcome", respond(memberTable("4")));
    memberSite->on("/home/index.php?r=member/index/logout", respond("'您已成功退出~"));
    memberSite->on("/avatar.jpg", respond(defaultMemberPicture()));
    openWindow("vidorra_robust_window");
  }
  void TearDown() override {
    WindowInProgramFolder::TearDown();
    net::setDefaultLimits({});
  }

  void signInAs(const std::string& account) {
    ui::setText(w->编辑框_帐号, account);
    ui::setText(w->编辑框_密码, "password");
    release(w->超级按钮_登录注销);
  }

  // Runs the window's message loop; `start` begins a wait, and the window
  // is closed `closeAfterMs` later. Returns how long the loop took to end
  // after the close.
  qint64 closeDuring(const std::function<void()>& start, int closeAfterMs = 300) {
    QElapsedTimer sinceClose;
    QTimer::singleShot(0, start);
    QTimer::singleShot(closeAfterMs, [&] {
      sinceClose.start();
      w->close();
    });
    QTimer::singleShot(120000, [] { QCoreApplication::exit(1); });  // never hang the suite
    QApplication::exec();
    const qint64 took = sinceClose.isValid() ? sinceClose.elapsed() : -1;
    QElapsedTimer tasks;
    tasks.start();
    ui::waitForTasks();
    return took + tasks.elapsed();
  }

  test::MessageBoxRecorder recorder;
};

// ---------------------------------------------------------------- closing

TEST_F(RobustWindowTest, ClosingEndsEveryWaitOnTheWindowThreadAtOnce) {
  RawHttpServer stalled;
  stalled.otherwise(silent());
  const std::string base = "http://" + stalled.hostPort();
  struct Case {
    const char* what;
    std::function<void(MainWindow&)> start;
  };
  const Case cases[] = {
      {"list load",
       [&](MainWindow& win) {
         Settings s = settings();
         s.catalogueSiteBase = base;
         setSettings(s);
         win.按钮_加载->click();
       }},
      {"detail load",
       [&](MainWindow& win) {
         Settings s = settings();
         s.catalogueSiteBase = base;
         setSettings(s);
         const int row = ui::listview::appendRow(win.超级列表框_列表读取);
         ui::listview::setCell(win.超级列表框_列表读取, row, 4, "/detail.html");
         ui::listview::setCurrentRow(win.超级列表框_列表读取, row);
         test::doubleClickEvent(win.超级列表框_列表读取->viewport(), QPoint(5, 5));
       }},
      {"plug-in list",
       [&](MainWindow& win) {
         programState().pluginListAddress = base + "/qelmar/cj.html";
         win.按钮_读取列表->click();
       }},
      {"list load and plug-in list at once",
       [&](MainWindow& win) {
         Settings s = settings();
         s.catalogueSiteBase = base;
         setSettings(s);
         programState().pluginListAddress = base + "/qelmar/cj.html";
         QTimer::singleShot(50, &win, [&win] { win.按钮_读取列表->click(); });
         win.按钮_加载->click();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const test::ScopedSettings scoped;  // each case starts from the same settings
      MainWindow& win = *w;
      const qint64 took = closeDuring([&] { c.start(win); });
      EXPECT_GE(took, 0);
      EXPECT_LT(took, 5000);
      EXPECT_TRUE(recorder.boxes().empty());
    }
    w = makeMainWindow();
    w->show();
  }
}

TEST_F(RobustWindowTest, ClosingDuringTheConfigurationFetchEndsCreationAtOnce) {
  RawHttpServer stalled;
  stalled.otherwise(silent());
  Settings s = settings();
  s.ServiceSiteBase = "http://" + stalled.hostPort();
  const test::ScopedSettings scoped(s);
  QElapsedTimer t;
  QTimer::singleShot(300, [&] {
    t.start();
    w->close();
  });
  w->created();
  EXPECT_TRUE(t.isValid());
  EXPECT_LT(t.elapsed(), 5000);
  ui::waitForTasks();
  // Nothing more was started once the window had gone.
  EXPECT_EQ(w->意见提交_动画物体->size(), QSize(1, 1));
  EXPECT_TRUE(recorder.boxes().empty());
}

TEST_F(RobustWindowTest, ClosingDuringTheAutomaticSignInOrTheAvatarEndsTheTasks) {
  struct Case {
    const char* what;
    const char* stalledTarget;
  };
  bool first = true;
  for (const Case& c :
       {Case{"automatic sign-in", "/home/index.php?r=member/index/login"}, Case{"avatar", "/avatar.jpg"}}) {
    SCOPED_TRACE(c.what);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    memberSite->on(c.stalledTarget, silent());
    std::ofstream((dir / "configure.ini").string()) << "[Data]\r\nRememberPassword=1\r\nAutomaticSignin=1\r\n";
    recorder.clear();
    const qint64 took = closeDuring([&] { startStartupRestoreTask(*w); }, 800);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 5000);
    EXPECT_TRUE(recorder.boxes().empty());
    EXPECT_EQ(ui::text(w->超级按钮_登录注销) == "注销"_gbk, std::string(c.what) == "avatar");
  }
}

// ---------------------------------------------------------------- member-info task

TEST_F(RobustWindowTest, AvatarFromAnotherHostIsNotFetched) {
  RawHttpServer other("127.0.0.3");
  other.otherwise(respond(defaultMemberPicture()));
  // The path makes the address name another host: base + "@host:port/...".
  memberSite->on("/home/index.php", respond(homeWithAvatar("@" + other.hostPort() + "/evil.jpg")));
  signInAs("member");
  ui::waitForTasks();
  EXPECT_EQ(ui::text(w->超级按钮_登录注销), "注销"_gbk);
  EXPECT_TRUE(other.requests().empty());
  EXPECT_FALSE(w->图片框_头像->hasPicture());
  EXPECT_EQ(ui::combo::itemCount(w->组合框_线路), 3);  // the rest of the task went on
}

TEST_F(RobustWindowTest, AvatarHostThatNeverAnswersIsGivenUp) {
  net::setDefaultLimits({30000, 500});
  memberSite->on("/avatar.jpg", silent());
  signInAs("member");
  QElapsedTimer t;
  t.start();
  ui::waitForTasks();
  EXPECT_LT(t.elapsed(), 10000);
  EXPECT_FALSE(w->图片框_头像->hasPicture());
  EXPECT_EQ(ui::combo::itemText(w->组合框_线路, 2), routeSmart());
}

TEST_F(RobustWindowTest, TaskThatOutlivesItsSignInWritesNothing) {
  const QImage guest = w->图片框_头像->grab().toImage();
  CannedResponse late = respond(defaultMemberPicture());
  late.delayMs = 1500;
  memberSite->on("/avatar.jpg", late);
  const std::size_t before = memberSite->requests().size();
  signInAs("member");
  ASSERT_EQ(ui::text(w->超级按钮_登录注销), "注销"_gbk);
  // Sign-in, home and welcome pages, then the avatar, which is on its way.
  // (The task writes through the window thread, which keeps handling events.)
  QElapsedTimer t;
  t.start();
  while (memberSite->requests().size() < before + 4 && t.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(memberSite->requests().size(), before + 4);
  release(w->超级按钮_登录注销);  // signs out meanwhile
  ui::waitForTasks();
  EXPECT_EQ(ui::text(w->超级按钮_登录注销), "登录"_gbk);
  EXPECT_EQ(ui::text(w->透明标签_昵称), "游客"_gbk);
  EXPECT_EQ(ui::combo::itemCount(w->组合框_线路), 2);
  EXPECT_EQ(w->图片框_头像->grab().toImage(), guest);
}

// ---------------------------------------------------------------- what cannot be saved

TEST_F(RobustWindowTest, AStoreLockedByAnotherCopyIsWaitedForBrieflyThenReported) {
  const std::string store = (dir / "Data.dll").string();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &other), SQLITE_OK);
  const std::string& key = settings().RecordStorePassword;
  sqlite3_key(other, key.data(), static_cast<int>(key.size()));
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  // A lock another copy holds for a moment is waited for.
  std::thread unlock([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  writeStoredCredentials(*w, "first", "one");
  unlock.join();
  EXPECT_TRUE(recorder.boxes().empty());
  {
    CredentialStore s;
    std::string account, password;
    ASSERT_TRUE(s.open(store, key));
    ASSERT_TRUE(s.readFirst(account, password));
    EXPECT_EQ(account, "first");
  }

  // One held for longer is reported after a short wait, once per window.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  QElapsedTimer t;
  t.start();
  writeStoredCredentials(*w, "second", "two");
  EXPECT_LT(t.elapsed(), 3000);
  writeStoredCredentials(*w, "third", "three");
  const auto boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "错误"_gbk);
  EXPECT_EQ(boxes[0].text.rfind("无法保存登录信息："_gbk, 0), 0u) << utf8FromGbk(boxes[0].text);
  EXPECT_NE(boxes[0].text.find("locked"), std::string::npos) << utf8FromGbk(boxes[0].text);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

TEST_F(RobustWindowTest, CheckBoxesThatCannotBeSavedAreReportedOnce) {
  // The settings file's lock cannot be made: a folder has its name.
  fs::create_directory(dir / "configure.ini.lock");
  w->选择框_记住密码->click();
  w->选择框_自动登录->click();
  const auto boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "错误"_gbk);
  EXPECT_EQ(boxes[0].text.rfind("无法保存登录信息："_gbk, 0), 0u);
}

// ---------------------------------------------------------------- remote text

TEST_F(RobustWindowTest, MemberCardAndAnnouncementShowPageTextAsText) {
  test::FifoProbe probe;
  const std::string markup = probe.markup();
  // The member data comes from the member site's pages.
  memberSite->on("/home/index.php?r=member/index/welcome", respond([&] {
                   const auto cell = [](const std::string& value) {
                     return "         <td>x<font color=\"blue\">" + value + "</font></td>\r\n";
                   };
                   return "      <tr>\r\n" + cell(markup) + cell(markup) + "      </tr>\r\n      <tr>\r\n" + cell("4") +
                          cell(markup) + "      </tr>";
                 }()));
  signInAs("member");
  ui::waitForTasks();
  for (ui::Label* label : {w->透明标签_昵称, w->透明标签_问候, w->透明标签_会员ID, w->透明标签_IP}) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_TRUE(label->text().contains(QString::fromStdString(markup))) << label->objectName().toStdString();
  }
  ui::setCurrentPage(w->高级选择夹, 4);
  w->grab().save(test::outputDir() + QStringLiteral("/member_markup_card.png"));

  // The announcement is HTML by design, but loads nothing it names.
  w->超文本浏览框_公告->setHtml(QString::fromStdString("<p>news</p>" + markup));
  ui::setCurrentPage(w->高级选择夹, 0);
  QApplication::processEvents();
  w->grab().save(test::outputDir() + QStringLiteral("/announcement_markup.png"));
  EXPECT_TRUE(w->超文本浏览框_公告->toPlainText().contains(QStringLiteral("news")));
  EXPECT_FALSE(probe.wasRead());
}

}  // namespace
