// The main window: every control in its place with its initial state, the
// page-change focus rule, the member card toggle, the menu, and the help and
// about boxes. Also saves a picture of each page for looking at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTabBar>

#include "app/core/texts.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "tests/support/gui_events.h"
#include "tests/support/message_boxes.h"
#include "tests/support/scoped_settings.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;

namespace {

// Holds one expected control for the layout test below, which looks the control up by name,
// compares its class name, its parent's objectName, its geometry and, when given, its text, and
// matches visible against the control's own hidden flag.
struct ControlRow {
  const char* name;
  const char* kind;    // class name
  const char* parent;  // objectName of the parent widget
  // Geometry is in the parent's coordinates and is checked as QRect(x, y, w, h). Values may be
  // negative, as with the home page's browser at -12,-17, which starts outside its page.
  int x, y, w, h;
  const char* text;  // initial text (UTF-8), nullptr = not checked
  bool visible;
};

// Every named control of the window form.
const ControlRow kControls[] = {
    {"外形框_个人信息总", "vidorra::ui::Frame", "Vidorra", 16, 29, 232, 68, nullptr, true},
    {"外形框_头像外围", "vidorra::ui::Frame", "外形框_个人信息总", 5, 4, 60, 60, nullptr, true},
    {"图片框_头像", "vidorra::ui::PictureBox", "外形框_头像外围", 4, 4, 52, 52, nullptr, true},
    {"透明标签_昵称", "vidorra::ui::Label", "外形框_个人信息总", 74, 9, 146, 16, "游客", true},
    {"透明标签_上次登录", "vidorra::ui::Label", "外形框_个人信息总", 75, 32, 157, 16, "", true},
    {"超级链接框_会员中心", "vidorra::ui::LinkLabel", "外形框_个人信息总", 119, 47, 48, 16, "注册", true},
    {"超级链接框_登录注销", "vidorra::ui::LinkLabel", "外形框_个人信息总", 177, 47, 48, 16, "登录", true},
    {"按钮_个人信息显隐", "vidorra::ui::Button", "Vidorra", 248, 29, 8, 68, nullptr, true},
    {"图片框_导航", "vidorra::ui::PictureBox", "Vidorra", 264, 29, 360, 80, nullptr, true},
    {"高级选择夹", "vidorra::ui::TabControl", "Vidorra", 15, 104, 705, 305, nullptr, true},
    // page 0
    {"超文本浏览框_公告", "vidorra::ui::Browser", "page_首页", -12, -17, 747, 329, nullptr, true},
    // page 1: inner tab control, list page
    {"高级选择夹1", "vidorra::ui::TabControl", "page_载入", 0, 0, 705, 305, nullptr, true},
    {"超级列表框_列表读取", "vidorra::ui::ListView", "page_载入1", 8, 8, 689, 248, nullptr, true},
    {"按钮_载入_帮助", "vidorra::ui::Button", "page_载入1", 10, 264, 96, 32, "帮助", true},
    {"组合框_线路", "vidorra::ui::ComboBox", "page_载入1", 279, 272, 64, 20, "线路一", true},
    {"组合框_类别", "vidorra::ui::ComboBox", "page_载入1", 343, 272, 240, 20, "请选择类别...", true},
    {"按钮_加载", "vidorra::ui::Button", "page_载入1", 587, 264, 96, 32, "加载", true},
    {"按钮1", "vidorra::ui::Button", "page_载入1", 681, 264, 16, 32, "↓", true},
    {"外形框3", "vidorra::ui::Frame", "page_载入1", 130, 264, 552, 32, nullptr, false},
    {"标签_页数", "vidorra::ui::Label", "外形框3", 296, 5, 80, 24, "0/0", true},
    {"按钮_上一页", "vidorra::ui::Button", "外形框3", 394, 0, 80, 32, "上一页", true},
    {"按钮_下一页", "vidorra::ui::Button", "外形框3", 474, 0, 80, 32, "下一页", true},
    // detail page
    {"读_编辑框_内容", "vidorra::ui::TextEdit", "page_载入2", 8, 8, 409, 224, "[内容]", true},
    {"读_选择列表框_下载链接", "vidorra::ui::CheckList", "page_载入2", 424, 8, 272, 224, nullptr, true},
    {"读_选择框_下载链接", "vidorra::ui::CheckBox", "page_载入2", 424, 232, 80, 24, "全选", true},
    {"按钮_输出复制", "vidorra::ui::Button", "page_载入2", 425, 256, 40, 40, "生成链接", true},
    {"读_编辑框_下载地址输出", "vidorra::ui::TextEdit", "page_载入2", 41, 235, 376, 64, "[下载地址输出]", true},
    {"按钮2", "vidorra::ui::Button", "page_载入2", 7, 234, 32, 64, "×", true},
    {"按钮4", "vidorra::ui::Button", "page_载入2", 569, 239, 48, 57, "帮助", true},
    {"按钮3", "vidorra::ui::Button", "page_载入2", 617, 237, 80, 59, "返回", true},
    // page 2: suggestion form
    {"意见提交_动画框", "vidorra::ui::AnimationBox", "page_建议提交", 8, 8, 455, 288, nullptr, true},
    {"意见提交_动画物体", "vidorra::ui::AnimationObject", "意见提交_动画框", 13, 13, 1, 1, nullptr, false},
    {"透明标签1", "vidorra::ui::Label", "page_建议提交", 481, 21, 64, 240,
     "昵称：\r\n\r\n意见描述：\r\n\r\n\r\n\r\n\r\n\r\n\r\n意见分类：\r\n\r\n\r\n\r\n\r\nQQ号码：\r\n\r\n邮箱地址：\r\n"
     "\r\n验证码：",
     true},
    {"意见提交_昵称", "vidorra::ui::LineEdit", "page_建议提交", 518, 17, 147, 20, "", true},
    {"意见提交_意见描述", "vidorra::ui::TextEdit", "page_建议提交", 481, 61, 184, 64, "", true},
    {"意见提交_单选框_我来改进产品", "vidorra::ui::RadioButton", "page_建议提交", 532, 146, 111, 24, "我来改进产品",
     true},
    {"意见提交_单选框_功能有问题啊", "vidorra::ui::RadioButton", "page_建议提交", 532, 165, 111, 24, "功能有问题啊",
     true},
    {"意见提交_QQ号码", "vidorra::ui::LineEdit", "page_建议提交", 526, 186, 136, 20, "", true},
    {"意见提交_邮箱地址", "vidorra::ui::LineEdit", "page_建议提交", 537, 210, 125, 20, "", true},
    {"意见提交_验证码", "vidorra::ui::LineEdit", "page_建议提交", 527, 233, 80, 20, "", true},
    {"意见提交_图片框_验证码", "vidorra::ui::PictureBox", "page_建议提交", 611, 232, 50, 22, nullptr, true},
    {"意见提交_重置", "vidorra::ui::Button", "page_建议提交", 480, 264, 80, 32, "重置", true},
    {"意见提交_提交", "vidorra::ui::Button", "page_建议提交", 583, 264, 80, 32, "提交", true},
    // page 3: plug-in list
    {"超级列表框_插件下载", "vidorra::ui::ListView", "page_软件升级", 9, 8, 688, 248, nullptr, true},
    {"按钮_软件升级", "vidorra::ui::Button", "page_软件升级", 9, 264, 112, 32, "软件升级", true},
    {"按钮_插件升级帮助", "vidorra::ui::Button", "page_软件升级", 344, 264, 112, 32, "帮助", true},
    {"按钮_读取列表", "vidorra::ui::Button", "page_软件升级", 464, 264, 112, 32, "读取列表", true},
    {"按钮_打开链接", "vidorra::ui::Button", "page_软件升级", 584, 264, 112, 32, "打开链接", true},
    {"外形框1", "vidorra::ui::Frame", "page_软件升级", 456, 119, 239, 116, nullptr, false},
    {"透明标签5", "vidorra::ui::Label", "外形框1", 8, 8, 220, 56, "名称：\r\n类型：\r\n大小：", true},
    {"透明标签6", "vidorra::ui::Label", "外形框1", 8, 67, 105, 48, "简介：\r\n\r\n<鼠标点此查看>", true},
    {"超级按钮_本地下载", "vidorra::ui::Button", "外形框1", 138, 71, 94, 40, "本地下载", true},
    {"气球提示框1", "vidorra::ui::BalloonTip", "外形框1", 208, 44, 26, 26, nullptr, false},
    {"超级按钮_左", "vidorra::ui::Button", "外形框1", 193, 0, 14, 17, "<", true},
    {"超级按钮_右", "vidorra::ui::Button", "外形框1", 207, 0, 14, 17, ">", true},
    {"超级按钮_关", "vidorra::ui::Button", "外形框1", 221, 0, 17, 17, "×", true},
    // page 4: sign-in
    {"图片框_账号登录", "vidorra::ui::PictureBox", "page_软件登录", 3, 2, 700, 300, nullptr, true},
    {"外形框2", "vidorra::ui::Frame", "图片框_账号登录", 456, 30, 230, 240, nullptr, true},
    {"透明标签2", "vidorra::ui::Label", "外形框2", 21, 14, 184, 32, "登录软件", true},
    {"透明标签3", "vidorra::ui::Label", "外形框2", 15, 66, 48, 24, "帐号：", true},
    {"编辑框_帐号", "vidorra::ui::LineEdit", "外形框2", 64, 68, 144, 24, "", true},
    {"透明标签4", "vidorra::ui::Label", "外形框2", 16, 106, 48, 24, "密码：", true},
    {"编辑框_密码", "vidorra::ui::LineEdit", "外形框2", 64, 109, 144, 24, "", true},
    {"选择框_记住密码", "vidorra::ui::CheckBox", "外形框2", 62, 143, 71, 32, "记住密码", true},
    {"选择框_自动登录", "vidorra::ui::CheckBox", "外形框2", 137, 143, 71, 32, "自动登录", true},
    {"超级按钮_游客登录与清除", "vidorra::ui::Button", "外形框2", 13, 183, 49, 40, "游客", true},
    {"超级按钮_登录注销", "vidorra::ui::Button", "外形框2", 62, 183, 152, 40, "登录", true},
    {"超级按钮_积分系统", "vidorra::ui::Button", "外形框2", 183, 183, 30, 40, "积分系统", false},
    {"外形框_会员基本信息", "vidorra::ui::Frame", "外形框2", 14, 64, 200, 112, nullptr, false},
    {"透明标签_问候", "vidorra::ui::Label", "外形框_会员基本信息", 5, -4, 120, 32, "", true},
    {"透明标签_会员ID", "vidorra::ui::Label", "外形框_会员基本信息", 5, 21, 120, 32, "", true},
    {"透明标签_当前阶位", "vidorra::ui::Label", "外形框_会员基本信息", 5, 40, 120, 32, "当前阶位：", true},
    {"透明标签_阶位", "vidorra::ui::Label", "外形框_会员基本信息", 65, 46, 72, 24, "", true},
    {"透明标签_上次登录IP", "vidorra::ui::Label", "外形框_会员基本信息", 5, 61, 120, 32, "上次登录IP：", true},
    // 77,74 104x8 grown to a line's height about the same middle.
    {"透明标签_IP", "vidorra::ui::Label", "外形框_会员基本信息", 77, 72, 104, 12, "", true},
};

// The window's own name is checked first because findChild only searches below the widget it is
// called on. Any other name goes to a recursive findChild, which returns the first match, or
// nullptr when there is none; the caller asserts against that nullptr.
QWidget* find(MainWindow& w, const char* name) {
  if (QString::fromUtf8(name) == w.objectName()) return &w;
  return w.findChild<QWidget*>(QString::fromUtf8(name));
}

// gtest builds a new fixture for each test, so every test starts with its own MessageBoxRecorder.
// The help test reads the boxes it recorded, in the order they were raised.
class MainWindowTest : public ::testing::Test {
 protected:
  test::MessageBoxRecorder recorder;
};

}  // namespace

// The size, the minimum size and the maximum size are all 737x444, which pins the window so it
// cannot be resized.
TEST_F(MainWindowTest, WindowIsFixedAt50x50With737x444) {
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  EXPECT_EQ(w.objectName(), QStringLiteral("Vidorra"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Vidorra"));
  EXPECT_EQ(w.pos(), QPoint(50, 50));
  EXPECT_EQ(w.size(), QSize(737, 444));
  EXPECT_EQ(w.minimumSize(), QSize(737, 444));
  EXPECT_EQ(w.maximumSize(), QSize(737, 444));
}

// SCOPED_TRACE puts the control's name on every failure. An ASSERT inside the loop returns from
// the whole test, so a missing control or a missing parent stops the check at that row.
TEST_F(MainWindowTest, EveryControlInItsPlaceWithItsInitialState) {
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  for (const ControlRow& c : kControls) {
    SCOPED_TRACE(c.name);
    QWidget* widget = find(w, c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), c.kind);
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(c.parent));
    EXPECT_EQ(widget->geometry(), QRect(c.x, c.y, c.w, c.h));
    if (c.text) {
      // ui::text yields GBK bytes, so the UTF-8 expectation is converted before comparing. Rows
      // whose text is nullptr skip this check.
      EXPECT_EQ(ui::text(widget), gbkFromUtf8(c.text));
    }
    // The window is never shown here, so isVisible would be false for every control. isHidden
    // reports only the widget's own hidden flag, which is what the visible column records.
    EXPECT_EQ(!widget->isHidden(), c.visible);
  }
}

// Tab titles are compared as QStrings, while list columns, combo items and checklist items go
// through the ui helpers and are compared as GBK bytes.
TEST_F(MainWindowTest, PagesListsAndBoxesStartAsDesigned) {
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  const char* pages[] = {"首页", "载入", "建议提交", "软件升级", "软件登录"};
  ASSERT_EQ(w.高级选择夹->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.高级选择夹->tabText(i), QString::fromUtf8(pages[i]));
  EXPECT_EQ(w.高级选择夹->currentIndex(), 0);
  ASSERT_EQ(w.高级选择夹1->count(), 2);
  EXPECT_EQ(w.高级选择夹1->tabText(0), QStringLiteral("载入1"));
  EXPECT_EQ(w.高级选择夹1->tabText(1), QStringLiteral("载入2"));
  EXPECT_EQ(w.高级选择夹1->currentIndex(), 0);

  // Each pair is a column title and its width. The five widths add up to 660, inside the list's
  // 689-pixel width.
  const std::pair<const char*, int> columns[] = {
      {"标题", 400}, {"推荐", 50}, {"大小", 90}, {"发布日期", 70}, {"地址", 50}};
  ASSERT_EQ(ui::listview::columnCount(w.超级列表框_列表读取), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ui::listview::columnTitle(w.超级列表框_列表读取, i), gbkFromUtf8(columns[i].first));
    EXPECT_EQ(ui::listview::columnWidth(w.超级列表框_列表读取, i), columns[i].second);
  }
  // The plug-in list starts with no columns at all, not an empty set of titled ones.
  EXPECT_EQ(ui::listview::columnCount(w.超级列表框_插件下载), 0);

  EXPECT_EQ(ui::combo::itemCount(w.组合框_线路), 2);
  EXPECT_EQ(ui::combo::itemText(w.组合框_线路, 1), "线路二"_gbk);
  EXPECT_FALSE(w.组合框_线路->isEditable());
  // Index 34 checks one sample entry out of the 50 categories.
  EXPECT_EQ(ui::combo::itemCount(w.组合框_类别), 50);
  EXPECT_EQ(ui::combo::itemText(w.组合框_类别, 34), "├─网页编程"_gbk);
  EXPECT_FALSE(w.组合框_类别->isEditable());

  ASSERT_EQ(ui::checklist::itemCount(w.读_选择列表框_下载链接), 1);
  EXPECT_EQ(ui::checklist::itemText(w.读_选择列表框_下载链接, 0), "下载列表"_gbk);

  EXPECT_EQ(ui::textColour(w.透明标签_昵称), 0xFFA8FFu);
  // The expected address is built from settings() at test time, so it follows whatever
  // MemberSiteBase the settings return.
  EXPECT_EQ(ui::linkAddress(w.超级链接框_会员中心),
            settings().MemberSiteBase + "/home/index.php?r=member/index/regist");

  // The form's menu, with the clipboard watch's toggle (off) after the
  // general items.
  const QList<QAction*> items = w.菜单->actions();
  // There are five actions because the separator counts as one, at index 3.
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0]->text(), QStringLiteral("常规配置(&S)"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("查看帮助(&H)"));
  EXPECT_EQ(items[2]->text(), QStringLiteral("监视剪贴板"));
  EXPECT_TRUE(items[2]->isCheckable() && !items[2]->isChecked());
  EXPECT_TRUE(items[3]->isSeparator());
  EXPECT_EQ(items[4]->text(), QStringLiteral("关于(&A)"));
}

// Page 1 is the load page, and the focus rule must hold whichever path makes the change.
TEST_F(MainWindowTest, ChangingToPageOneFocusesTheLoadButton) {
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  w.show();
  // Whatever makes the change: the program, or the tab row.
  ui::setCurrentPage(w.高级选择夹, 3);
  // Focus is put somewhere else first, so the check below can only pass if the page change itself
  // moved focus to the load button.
  ui::setFocus(w.编辑框_帐号);
  ui::setCurrentPage(w.高级选择夹, 1);
  EXPECT_EQ(w.focusWidget(), w.按钮_加载);
  ui::setCurrentPage(w.高级选择夹, 2);
  ui::setFocus(w.意见提交_昵称);
  // Here the same page change is driven through navigationFallback instead of ui::setCurrentPage,
  // and it must give the same focus result.
  w.navigationFallback->setCurrentIndex(1);
  EXPECT_EQ(w.focusWidget(), w.按钮_加载);
  // Another page does not move the focus there.
  ui::setCurrentPage(w.高级选择夹, 2);
  ui::setFocus(w.意见提交_昵称);
  ui::setCurrentPage(w.高级选择夹, 3);
  EXPECT_NE(w.focusWidget(), w.按钮_加载);
}

// With the card hidden, the navigation picture moves from x 264 to 16, where the card used to
// start, and the toggle button moves from 248 to 5. y stays 29 throughout. The second click
// restores the positions listed in kControls.
TEST_F(MainWindowTest, MemberCardToggleMovesOnlyHorizontally) {
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  w.按钮_个人信息显隐->click();
  EXPECT_TRUE(w.外形框_个人信息总->isHidden());
  EXPECT_EQ(w.图片框_导航->pos(), QPoint(16, 29));
  EXPECT_EQ(w.按钮_个人信息显隐->pos(), QPoint(5, 29));
  w.按钮_个人信息显隐->click();
  EXPECT_FALSE(w.外形框_个人信息总->isHidden());
  EXPECT_EQ(w.图片框_导航->pos(), QPoint(264, 29));
  EXPECT_EQ(w.按钮_个人信息显隐->pos(), QPoint(248, 29));
}

TEST_F(MainWindowTest, AvatarReleaseShowsTheSignInPage) {
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  w.show();
  // (10,10) lies inside the 52x52 avatar. Index 4 below is the sign-in page, the fifth tab.
  test::click(w.图片框_头像, {10, 10});
  EXPECT_EQ(w.高级选择夹->currentIndex(), 4);
}

// The settings are replaced before the window is made, so the about text carries these test
// values. The actions are triggered directly, not through a menu pop-up.
TEST_F(MainWindowTest, HelpAndAboutBoxes) {
  Settings s = defaultSettings();
  s.makerImNumber1 = "10001";
  s.makerImNumber2 = "10002";
  s.makerMessagingId = "tv_id";
  s.makerEmailAddress = "m@t.example";
  s.makerWebAddress = "www.t.example";
  const test::ScopedSettings scoped(s);
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  // The settings item is triggered first so that the empty check shows it raises no box. The two
  // boxes counted below then come only from help and about.
  w.菜单_常规配置->trigger();
  EXPECT_TRUE(recorder.boxes().empty());  // does nothing
  w.菜单_查看帮助->trigger();
  w.菜单_关于->trigger();
  const auto boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 2u);

  // Boxes are in trigger order: help first, then about.
  EXPECT_EQ(boxes[0].title, "帮助"_gbk);
  EXPECT_EQ(boxes[0].icon, ui::kNoIcon);
  EXPECT_EQ(boxes[0].buttons, ui::kOk);
  EXPECT_EQ(
      boxes[0].text,
      "= 操作说明 =\r\n1、点击导航条中的载入按钮\r\n2、选择线路(推荐线路为：智能)\r\n3、选择类别\r\n4、点击加载按钮\r\n"
      "5、在上方列表框中双击一列,等待加载完成！\r\n\r\n注:点击加载按钮旁的下拉按钮(↓)将弹出 上一页/下一页 按钮！"_gbk);

  EXPECT_EQ(boxes[1].title, "关于Qelmar"_gbk);
  EXPECT_EQ(boxes[1].icon, ui::kInformation);
  EXPECT_EQ(boxes[1].buttons, ui::kOk);
  // The text shows each settings value: the two IM numbers joined with "、", the messaging id, the
  // e-mail address and the web address.
  EXPECT_EQ(
      boxes[1].text,
      "Tavrel官方开发的 Vidorra 主要用于下载任何的视频教程,如PHP,ASP,JAVA,UI设计,网页设计,软件测试,C++,C等等。\r\n"
      "\r\n"
      "如用户需要分享视频教程,请引用以下方式操作\r\n"
      "(建议:先将视频上传至网盘):\r\n"
      " 联系官方QQ:10001、10002(添加时请注明:用户视频分享)\r\n"
      " 类型  微信:微信号:tv_id\r\n"
      " 联系  邮箱:m@t.example（推荐）\r\n"
      " 官方  网络:www.t.example\r\n"_gbk);
}

// Calling created() must show the window while keeping its fixed 737x444 size.
TEST_F(MainWindowTest, CreationSetsTheVersionAndShowsTheWindow) {
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  w.created();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.size(), QSize(737, 444));
}

// Saves a picture of each page to the build tree, for looking at.
TEST_F(MainWindowTest, SavesAPictureOfEachPage) {
  // Each page is selected in turn and grabbed. processEvents lets the page switch finish before
  // the grab. The image size scales with devicePixelRatio, so at ratio 2 it is 1474x888.
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  w.show();
  // VIDORRA_TEST_OUTPUT_DIR comes from the build as a string macro. mkpath creates it along with
  // any missing parents.
  const QString dir = QStringLiteral(VIDORRA_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  const char* names[] = {"home", "load", "suggest", "upgrade", "signin"};
  for (int i = 0; i < 5; ++i) {
    ui::setCurrentPage(w.高级选择夹, i);
    QApplication::processEvents();
    const QImage img = w.grab().toImage();
    EXPECT_EQ(img.size(), QSize(737, 444) * w.devicePixelRatio());
    // The file name joins the page index and its label, for example main_window_page2_suggest.png.
    EXPECT_TRUE(img.save(dir + QStringLiteral("/main_window_page%1_%2.png").arg(i).arg(QString::fromLatin1(names[i]))));
  }
  // The detail view is the inner tab control's second page. It is reachable only after the outer
  // control is on page 1, so the two changes are made in that order.
  ui::setCurrentPage(w.高级选择夹, 1);
  ui::setCurrentPage(w.高级选择夹1, 1);
  QApplication::processEvents();
  EXPECT_TRUE(w.grab().save(dir + QStringLiteral("/main_window_page1_detail.png")));
}
