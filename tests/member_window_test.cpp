// The member account in the real window against the demo member site,
// through the real Ostrel.so and purview.so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/core/categories.h"
#include "app/gui/member/remembered.h"
#include "app/gui/member/sign_in.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/member/credential_store.h"
#include "app/member/library_functions.h"
#include "tests/support/demo_process.h"
#include "tests/support/gui_events.h"
#include "tests/support/message_boxes.h"
#include "tests/support/program_folder.h"
#include "web/config/ini.h"
#include "web/config/settings.h"
#include "web/http/visit_page.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"

namespace fs = std::filesystem;
using namespace vidorra;

namespace {

// The demo sites for the whole test program: the sign-in library reads its
// settings once, when it is first loaded.
test::DemoSites* sites = nullptr;

// Clicks at the centre of the widget's own rectangle, so the point lies inside the widget whatever
// its size or position on the window.
void release(QWidget* w) { test::click(w, w->rect().center()); }

// Each test gets a freshly opened member window inside a program folder, while the demo sites are
// started once for the whole suite. The fixture's recorder collects every message box a test
// causes, and the helpers below drive and check the sign-in controls.
class MemberWindowTest : public test::WindowInProgramFolder {
 protected:
  // The environment variable has to be in place before the window's first sign-in loads the
  // library. setSettings gives this process the same sites' settings, so settings().MemberSiteBase
  // in the tests names the demo member site.
  static void SetUpTestSuite() {
    sites = new test::DemoSites(std::string(VIDORRA_PROGRAM_DIR) + "/vidorra-demo-sites");
    ASSERT_TRUE(sites->running()) << sites->error;
    ::setenv("VIDORRA_SETTINGS", sites->settingsPath.c_str(), 1);
    setSettings(sites->settings);
  }
  // Restores defaultSettings() so that suites run after this one in the same program do not see
  // the demo site's settings.
  static void TearDownTestSuite() {
    delete sites;
    sites = nullptr;
    setSettings(defaultSettings());
  }

  // A new window per test keeps the window's sign-in state and widget texts from carrying over
  // from one test to the next.
  void SetUp() override { openWindow("vidorra_member_window"); }

  // Fills both edit boxes before releasing the button, then waits for the window's tasks so the
  // sign-in's result is on screen before the caller checks anything.
  void signInAs(const std::string& account, const std::string& password) {
    ui::setText(w->编辑框_帐号, account);
    ui::setText(w->编辑框_密码, password);
    release(w->超级按钮_登录注销);
    ui::waitForTasks();
  }
  // Opens the credential store file in the program folder with the configured store password and
  // reads its first record. The open is checked with EXPECT rather than ASSERT, because ASSERT
  // cannot return a value. If the open fails, the function still returns, and r starts as two
  // empty strings.
  std::pair<std::string, std::string> stored() {
    CredentialStore s;
    std::pair<std::string, std::string> r;
    EXPECT_TRUE(s.open((dir / "Data.dll").string(), settings().RecordStorePassword));
    s.readFirst(r.first, r.second);
    return r;
  }
  // Checks the controls a signed-out window shows whatever path led there. It leaves out the
  // button width, because that width depends on which control signed out, and each test checks it
  // separately.
  void expectSignedOut() {
    EXPECT_EQ(ui::text(w->超级按钮_登录注销), "登录"_gbk);
    EXPECT_EQ(ui::text(w->超级按钮_游客登录与清除), "游客"_gbk);
    EXPECT_FALSE(ui::disabled(w->超级按钮_登录注销));
    EXPECT_FALSE(ui::disabled(w->超级按钮_游客登录与清除));
    EXPECT_FALSE(ui::disabled(w->编辑框_帐号));
    EXPECT_EQ(ui::text(w->透明标签_昵称), "游客"_gbk);
  }

  // ClearAnsweredNoChangesNothing makes its own recorder with ui::kIdNo and reads the boxes from
  // that one instead.
  test::MessageBoxRecorder recorder;
};

}  // namespace

TEST_F(MemberWindowTest, LevelFourSignInFillsCardAndOffersTheSmartRoute) {
  signInAs("vmember4", "lv4pass");
  EXPECT_TRUE(recorder.boxes().empty());
  EXPECT_EQ(ui::text(w->超级按钮_登录注销), "注销"_gbk);
  EXPECT_EQ(ui::text(w->超级按钮_游客登录与清除), "清除记录"_gbk);
  // While signed in, all four input controls stay locked so the account details cannot change
  // under an active session.
  for (QWidget* c : {static_cast<QWidget*>(w->编辑框_帐号), static_cast<QWidget*>(w->编辑框_密码),
                     static_cast<QWidget*>(w->选择框_自动登录), static_cast<QWidget*>(w->选择框_记住密码)}) {
    EXPECT_TRUE(ui::disabled(c));
  }
  EXPECT_EQ(ui::text(w->透明标签2), "会员基本信息"_gbk);
  EXPECT_TRUE(ui::visible(w->外形框_会员基本信息));
  EXPECT_EQ(ui::text(w->透明标签_问候), "尊敬的vmember4,您好!"_gbk);
  // rfind at position 0 is a starts-with test. The next line only requires something after the
  // prefix, so the member number itself is not pinned.
  EXPECT_EQ(ui::text(w->透明标签_会员ID).rfind("当前ID：    "_gbk, 0), 0u);
  EXPECT_GT(ui::text(w->透明标签_会员ID).size(), "当前ID：    "_gbk.size());
  EXPECT_EQ(ui::text(w->透明标签_阶位), "铁牌会员"_gbk);
  EXPECT_EQ(ui::textColour(w->透明标签_阶位), 0x0000FFu);
  EXPECT_FALSE(ui::text(w->透明标签_IP).empty());
  EXPECT_EQ(ui::text(w->透明标签_昵称), "铁牌会员：vmember4"_gbk);
  EXPECT_EQ(ui::text(w->透明标签_上次登录), "上次登录IP：点此查看"_gbk);
  EXPECT_TRUE(w->图片框_头像->hasPicture());
  // ASSERT rather than EXPECT, because itemText at index 2 is only valid once a third route
  // exists.
  ASSERT_EQ(ui::combo::itemCount(w->组合框_线路), 3);
  EXPECT_EQ(ui::combo::itemText(w->组合框_线路, 2), routeSmart());
  // 122 is the signed-in width that the button path sets; after a button sign-out it becomes 152.
  EXPECT_EQ(ui::width(w->超级按钮_登录注销), 122);
  EXPECT_TRUE(ui::visible(w->超级按钮_积分系统));
  EXPECT_EQ(ui::text(w->超级链接框_登录注销), "注销"_gbk);
  EXPECT_EQ(ui::text(w->超级链接框_会员中心), "会员中心"_gbk);
  EXPECT_EQ(ui::linkAddress(w->超级链接框_会员中心),
            settings().MemberSiteBase + "/home/index.php?r=member/index/login");

  // The site's session cookie now travels with the program's own requests.
  std::string welcome = settings().MemberSiteBase + "/home/index.php?r=member/index/welcome";
  // visitPage is the program's own web layer. Its answer is converted to GBK so that it can be
  // searched with the same bytes the window uses.
  const std::string page = utf8ToGbk(visitPage(welcome));
  EXPECT_NE(page.find("vmember4"), std::string::npos);

  // Signing out through the button: the route goes, the width rule applies.
  release(w->超级按钮_登录注销);
  ui::waitForTasks();
  expectSignedOut();
  // The nickname label gets this colour back on sign-out, even though its text returns to the
  // guest text.
  EXPECT_EQ(ui::textColour(w->透明标签_昵称), 0xFFA8FFu);
  EXPECT_EQ(ui::text(w->透明标签2), "登录软件"_gbk);
  EXPECT_FALSE(ui::visible(w->外形框_会员基本信息));
  EXPECT_EQ(ui::text(w->透明标签_问候), "尊敬的vmember4,您好!"_gbk);  // labels keep their texts
  EXPECT_EQ(ui::text(w->透明标签_上次登录), "");
  EXPECT_EQ(ui::text(w->超级链接框_会员中心), "注册"_gbk);
  // Signing out removes the route that a level-four sign-in added, leaving two entries.
  EXPECT_EQ(ui::combo::itemCount(w->组合框_线路), 2);
  EXPECT_EQ(ui::width(w->超级按钮_登录注销), 152);
  EXPECT_FALSE(ui::visible(w->超级按钮_积分系统));
  // The site no longer sees a session, so the program's own request gets a welcome page without
  // the account name.
  EXPECT_EQ(utf8ToGbk(visitPage(welcome)).find("vmember4"), std::string::npos);
}

// A level-three member gets the rank label's default text, colour 0 and no extra route. The
// nickname is built as rank text + "：" + account, as in the level-four test: "铁牌会员" and "vmember4"
// give "铁牌会员：vmember4".
TEST_F(MemberWindowTest, LevelThreeShowsTheDefaultTitleAndNoRoute) {
  signInAs("vmember3", "lv3pass");
  EXPECT_EQ(ui::text(w->透明标签_阶位), "读取异常!"_gbk);
  EXPECT_EQ(ui::textColour(w->透明标签_阶位), 0u);
  EXPECT_EQ(ui::combo::itemCount(w->组合框_线路), 2);
  EXPECT_EQ(ui::text(w->透明标签_昵称), "读取异常!：vmember3"_gbk);
}

TEST_F(MemberWindowTest, MemberWithoutAvatarGetsTheDefaultPicture) {
  std::vector<std::string> downloads;
  // The hook records each requested address and returns an empty body, so any download attempt
  // would show up in the vector.
  setAvatarDownloader([&](const std::string& url) {
    downloads.push_back(url);
    return std::string();
  });
  signInAs("vnoavatar", "nopic555");
  // Removed straight after the sign-in, because the lambda captures the local vector by reference
  // and must not outlive this test.
  setAvatarDownloader(nullptr);
  EXPECT_TRUE(downloads.empty());
  EXPECT_TRUE(w->图片框_头像->hasPicture());
}

// A rejected sign-in shows exactly one box with the site's message, and the window never reaches
// the signed-in width.
TEST_F(MemberWindowTest, WrongPasswordShowsTheSitesMessageAndSignsOut) {
  signInAs("vmember2", "wrong");
  const auto boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "用户名或密码错误，或者您的账户已被锁定！"_gbk);
  EXPECT_EQ(boxes[0].title, "登录失败"_gbk);
  expectSignedOut();
  EXPECT_EQ(ui::width(w->超级按钮_登录注销), 152);
  EXPECT_FALSE(ui::visible(w->外形框_会员基本信息));
}

TEST_F(MemberWindowTest, GuestButtonSignsInWithoutRemembering) {
  // Both boxes are ticked first, to show that the guest path writes them back as "0" in
  // configure.ini instead of keeping them.
  ui::setTicked(w->选择框_记住密码, true);
  ui::setTicked(w->选择框_自动登录, true);
  release(w->超级按钮_游客登录与清除);
  ui::waitForTasks();
  EXPECT_EQ(ui::text(w->编辑框_帐号), settings().GuestAccount);
  EXPECT_EQ(ui::text(w->超级按钮_登录注销), "注销"_gbk);
  EXPECT_EQ(ui::text(w->透明标签_阶位), "游客"_gbk);
  EXPECT_EQ(ini::readKey((dir / "configure.ini").string(), "Data", "RememberPassword"), "0");
  EXPECT_EQ(ini::readKey((dir / "configure.ini").string(), "Data", "AutomaticSignin"), "0");
  EXPECT_EQ(stored().first, "");  // the store is not written
  // The guest button's release does not apply the width rule.
  EXPECT_EQ(ui::width(w->超级按钮_登录注销), 152);
}

TEST_F(MemberWindowTest, RememberedSignInWritesStoreAndClearEmptiesIt) {
  ui::setTicked(w->选择框_自动登录, true);  // either box is enough
  signInAs("影音达人"_gbk, "yyd2026");
  EXPECT_EQ(ui::text(w->透明标签_问候), "尊敬的影音达人,您好!"_gbk);
  // The account is stored in its GBK bytes, as typed into the edit box.
  EXPECT_EQ(stored(), std::make_pair("影音达人"_gbk, std::string("yyd2026")));

  // The default recorder answers the confirmation with Yes, so the clear goes ahead.
  release(w->超级按钮_游客登录与清除);  // "清除记录", answered Yes
  auto boxes = recorder.boxes();
  // Two boxes are expected: the Yes/No confirmation first, then the success notice with an empty
  // title.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "即将清除当前保存的账号密码!\r\n是否继续?"_gbk);
  EXPECT_EQ(boxes[0].buttons, ui::kYesNo);
  EXPECT_EQ(boxes[1].text, "清除记录成功!"_gbk);
  EXPECT_EQ(boxes[1].title, "");
  EXPECT_EQ(stored(), std::make_pair(std::string(), std::string()));
  // Clearing also resets both flags in configure.ini, not just the store.
  EXPECT_EQ(ini::readKey((dir / "configure.ini").string(), "Data", "RememberPassword"), "0");
  EXPECT_EQ(ini::readKey((dir / "configure.ini").string(), "Data", "AutomaticSignin"), "0");
}

TEST_F(MemberWindowTest, ClearAnsweredNoChangesNothing) {
  // The second box reports the cancellation, and the stored account written by the remembered
  // sign-in is left in place.
  test::MessageBoxRecorder no(ui::kIdNo);
  ui::setTicked(w->选择框_记住密码, true);
  signInAs("vmember5", "lv5pass");
  release(w->超级按钮_游客登录与清除);
  const auto boxes = no.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "用户取消操作!"_gbk);
  EXPECT_EQ(boxes[1].title, "提示"_gbk);
  EXPECT_EQ(stored().first, "vmember5");
}

// Signing out through the link box instead of the button leaves the width at 122 and the 积分系统
// button visible, and moves focus to the account box.
TEST_F(MemberWindowTest, LinkBoxSignsOutWithoutTheWidthRule) {
  signInAs("vmember6", "lv6pass");
  ASSERT_EQ(ui::width(w->超级按钮_登录注销), 122);
  release(w->超级链接框_登录注销);
  ui::waitForTasks();
  expectSignedOut();
  EXPECT_EQ(ui::text(w->超级链接框_登录注销), "登录"_gbk);
  EXPECT_EQ(ui::width(w->超级按钮_登录注销), 122);  // unchanged
  EXPECT_TRUE(ui::visible(w->超级按钮_积分系统));
  EXPECT_EQ(w->focusWidget(), w->编辑框_帐号);
  // With the text "登录" the link box shows the sign-in page.
  ui::setCurrentPage(w->高级选择夹, 0);
  release(w->超级链接框_登录注销);
  EXPECT_EQ(ui::currentPage(w->高级选择夹), 4);
}

TEST_F(MemberWindowTest, ToggleReachedWhileASignInRunsResetsTheBox) {
  // Sets up the state of a sign-in in progress by hand: the button shows the in-progress text and
  // a third route is present. signInToggle is then called directly rather than through a click.
  ui::setText(w->超级按钮_登录注销, "登录中..."_gbk);
  ui::combo::addItem(w->组合框_线路, routeSmart());
  signInToggle(*w);
  const auto boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "程序异常,请重新登录！"_gbk);
  EXPECT_EQ(boxes[0].title, "注意"_gbk);
  expectSignedOut();
  // The hand-added route is removed again, leaving the two base entries.
  EXPECT_EQ(ui::combo::itemCount(w->组合框_线路), 2);
}

TEST_F(MemberWindowTest, EnterKeysMoveFocusAndSignIn) {
  ui::setText(w->编辑框_帐号, "vmember1");
  ui::setText(w->编辑框_密码, "lv1pass");
  // The same Return key event is sent to each box in turn. In the account box it only moves focus
  // and does not sign in; in the password box it signs in.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w->编辑框_帐号, &enter);
  EXPECT_EQ(w->focusWidget(), w->编辑框_密码);
  EXPECT_EQ(ui::text(w->超级按钮_登录注销), "登录"_gbk);
  QApplication::sendEvent(w->编辑框_密码, &enter);
  ui::waitForTasks();
  EXPECT_EQ(ui::text(w->超级按钮_登录注销), "注销"_gbk);
  EXPECT_EQ(ui::width(w->超级按钮_登录注销), 152);  // Enter does not apply the width rule
}

TEST_F(MemberWindowTest, AutomaticSignInAtStartUp) {
  {
    CredentialStore s;
    ASSERT_TRUE(s.open((dir / "Data.dll").string(), settings().RecordStorePassword));
    ASSERT_TRUE(s.writeFirst("vmember8", "lv8pass"));
  }
  // ofstream truncates by default, so configure.ini holds only these two CRLF-separated keys, both
  // set to 1.
  std::ofstream((dir / "configure.ini").string()) << "[Data]\r\nRememberPassword=1\r\nAutomaticSignin=1\r\n";
  // With both flags set and a stored record, startup signs in on its own without a box. The
  // level-eight member gets the 双钻会员 rank and the third route.
  startupRestore(*w);
  ui::waitForTasks();
  EXPECT_TRUE(recorder.boxes().empty());
  EXPECT_EQ(ui::text(w->超级按钮_登录注销), "注销"_gbk);
  EXPECT_EQ(ui::text(w->透明标签_阶位), "双钻会员"_gbk);
  EXPECT_EQ(ui::combo::itemCount(w->组合框_线路), 3);
}
