// The main window `Vidorra`: a fixed-size window with the member card, the
// navigation bar host and the main tab control with its five pages.
//
// Every control is a member named exactly as in the window form, and its
// objectName is the same name, so handlers and tests find it either way.
// The window holds the controls and its own handlers only: the pages'
// handlers, tasks and state come from the pages added to it (window_page.h).
#pragma once

#include <QMenu>
#include <QTabBar>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/toolkit/controls.h"
#include "app/gui/window/window_page.h"

namespace vidorra {

// The pages of the main tab control (高级选择夹), in their order.
enum Page : int { kHomePage = 0, kLoadPage = 1, kSuggestPage = 2, kUpgradePage = 3, kSignInPage = 4 };
// The pages of the catalogue's inner tab control (高级选择夹1).
enum CataloguePageIndex : int { kListPage = 0, kDetailPage = 1 };

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The window-created handler: version, skin dressing, then the rest of
  // window creation. Shows the window once it is dressed.
  void created();

  // Pops up the main menu at the pointer (the skin's menu button calls it).
  void popUpMenu();

  // True once the window has been closed: the program is ending.
  bool closed() const { return closed_; }

  // Adds a page and installs its handlers at once. Pages are kept, and
  // started, in the order they are added.
  void addPage(std::unique_ptr<WindowPage> page);
  // Starts what every page runs after the configuration fetch, in page order.
  void startPages();
  // The page of type P, or null when the window has none. A page reaches
  // its own state through it: the window never names a page.
  template <typename P>
  P* page() const {
    for (const std::unique_ptr<WindowPage>& p : pages_)
      if (auto* found = dynamic_cast<P*>(p.get())) return found;
    return nullptr;
  }

  // Handlers of the window's own controls.
  void showHelp();
  void showAbout();
  void toggleMemberCard();
  // The names a screen reader reads for the member card's toggle and the
  // paging bar's toggle, which follow what the toggles do next.
  void nameCardToggle();
  void namePagingToggle();

  // Pages of the main tab control and of the inner tab control, by index.
  QWidget* pageHome = nullptr;     // 0 "首页"
  QWidget* pageLoad = nullptr;     // 1 "载入"
  QWidget* pageSuggest = nullptr;  // 2 "建议提交"
  QWidget* pageUpgrade = nullptr;  // 3 "软件升级"
  QWidget* pageSignIn = nullptr;   // 4 "软件登录"
  QWidget* pageList = nullptr;     // inner 0 "载入1"
  QWidget* pageDetail = nullptr;   // inner 1 "载入2"

  // Page switching before the skin's navigation bar is in place.
  QTabBar* navigationFallback = nullptr;

  // Member card and top level.
  ui::Frame* 外形框_个人信息总;
  ui::Frame* 外形框_头像外围;
  ui::PictureBox* 图片框_头像;
  ui::Label* 透明标签_昵称;
  ui::Label* 透明标签_上次登录;
  ui::LinkLabel* 超级链接框_会员中心;
  ui::LinkLabel* 超级链接框_登录注销;
  ui::Button* 按钮_个人信息显隐;
  ui::PictureBox* 图片框_导航;
  ui::TabControl* 高级选择夹;
  QMenu* 菜单;
  QAction* 菜单_常规配置;
  QAction* 菜单_查看帮助;
  QAction* 菜单_关于;

  // Page 0: announcement.
  ui::Browser* 超文本浏览框_公告;

  // Page 1: catalogue, inner tab control with list and detail pages.
  ui::TabControl* 高级选择夹1;
  ui::ListView* 超级列表框_列表读取;
  ui::Button* 按钮_载入_帮助;
  ui::ComboBox* 组合框_线路;
  ui::ComboBox* 组合框_类别;
  ui::Button* 按钮_加载;
  ui::Button* 按钮1;
  ui::Frame* 外形框3;
  ui::Label* 标签_页数;
  ui::Button* 按钮_上一页;
  ui::Button* 按钮_下一页;
  ui::TextEdit* 读_编辑框_内容;
  ui::CheckList* 读_选择列表框_下载链接;
  ui::CheckBox* 读_选择框_下载链接;
  ui::Button* 按钮_输出复制;
  ui::TextEdit* 读_编辑框_下载地址输出;
  ui::Button* 按钮2;
  ui::Button* 按钮4;
  ui::Button* 按钮3;

  // Page 2: suggestion form.
  ui::AnimationBox* 意见提交_动画框;
  ui::AnimationObject* 意见提交_动画物体;
  ui::Label* 透明标签1;
  ui::LineEdit* 意见提交_昵称;
  ui::TextEdit* 意见提交_意见描述;
  ui::RadioButton* 意见提交_单选框_我来改进产品;
  ui::RadioButton* 意见提交_单选框_功能有问题啊;
  ui::LineEdit* 意见提交_QQ号码;
  ui::LineEdit* 意见提交_邮箱地址;
  ui::LineEdit* 意见提交_验证码;
  ui::PictureBox* 意见提交_图片框_验证码;
  ui::Button* 意见提交_提交;
  ui::Button* 意见提交_重置;

  // Page 3: plug-in list.
  ui::ListView* 超级列表框_插件下载;
  ui::Button* 按钮_软件升级;
  ui::Button* 按钮_插件升级帮助;
  ui::Button* 按钮_读取列表;
  ui::Button* 按钮_打开链接;
  ui::Frame* 外形框1;
  ui::Label* 透明标签5;
  ui::Label* 透明标签6;
  ui::BalloonTip* 气球提示框1;
  ui::Button* 超级按钮_关;
  ui::Button* 超级按钮_左;
  ui::Button* 超级按钮_右;
  ui::Button* 超级按钮_本地下载;

  // Page 4: sign-in.
  ui::PictureBox* 图片框_账号登录;
  ui::Frame* 外形框2;
  ui::Label* 透明标签2;
  ui::Label* 透明标签3;
  ui::LineEdit* 编辑框_帐号;
  ui::Label* 透明标签4;
  ui::LineEdit* 编辑框_密码;
  ui::CheckBox* 选择框_记住密码;
  ui::CheckBox* 选择框_自动登录;
  ui::Button* 超级按钮_游客登录与清除;
  ui::Button* 超级按钮_登录注销;
  ui::Button* 超级按钮_积分系统;
  ui::Frame* 外形框_会员基本信息;
  ui::Label* 透明标签_问候;
  ui::Label* 透明标签_会员ID;
  ui::Label* 透明标签_当前阶位;
  ui::Label* 透明标签_阶位;
  ui::Label* 透明标签_上次登录IP;
  ui::Label* 透明标签_IP;

 signals:
  // Emitted after every size change (the size-changed handler listens).
  void sizeChanged();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  // Closing the window ends the program: every transfer running now is
  // ended, every wait on one with it, and no message box is shown any more.
  void closeEvent(QCloseEvent* e) override;

 private:
  friend void showLinkStatus(MainWindow& w, const std::string& gbkText);

  bool closed_ = false;
  // The version text the dressing put into the status bar's first part,
  // once showLinkStatus has read it.
  std::optional<std::string> versionStatus_;
  // Destroyed after the destructor has waited for the background tasks and
  // before the controls go.
  std::vector<std::unique_ptr<WindowPage>> pages_;
  void buildMemberCard();
  void buildNavigationFallback();
  void buildHomePage();
  void buildLoadPages();
  void buildSuggestionPage();
  void buildUpgradePage();
  void buildSignInPage();
  void connectShellHandlers();
  void nameControls();
  void orderTabStops();
};

// The status bar's first part, which every page writes its progress and
// outcomes into: the version text followed by `gbkText`, or the version
// text alone for an empty text. Any thread.
void showLinkStatus(MainWindow& w, const std::string& gbkText);
std::string linkStatusText(MainWindow& w);  // what the first part shows now

}  // namespace vidorra
