#include "app/gui/window/main_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>

#include "app/core/categories.h"
#include "app/core/program_state.h"
#include "app/core/texts.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/creation.h"
#include "app/gui/window/window_dressing.h"
#include "skin/skin_window.h"
#include "web/config/settings.h"
#include "web/net/internet.h"
#include "web/text/gbk.h"

namespace vidorra {
namespace {

template <typename T>
T* place(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* c = new T(parent);
  c->setObjectName(QString::fromUtf8(name));
  c->setGeometry(x, y, w, h);
  return c;
}

// Creates the control for a member, named exactly as the member.
#define PLACE(member, parent, x, y, w, h) \
  member = place<std::remove_pointer_t<decltype(member)>>(parent, #member, x, y, w, h)

QWidget* makePage(QTabWidget* tabs, const char* name, const std::string& title) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromUtf8(name));
  tabs->addTab(page, ui::toQ(title));
  return page;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  ui::setUpFonts();
  ui::setClosing(false);
  net::reopen();
  setObjectName(QStringLiteral("Vidorra"));
  setWindowTitle(QStringLiteral("Vidorra"));
  setFixedSize(kMainWindowSize);
  move(50, 50);

  buildMemberCard();

  PLACE(图片框_导航, this, 264, 29, 360, 80);
  PLACE(高级选择夹, this, 15, 104, 705, 305);
  pageHome = makePage(高级选择夹, "page_首页", "首页"_gbk);
  pageLoad = makePage(高级选择夹, "page_载入", "载入"_gbk);
  pageSuggest = makePage(高级选择夹, "page_建议提交", "建议提交"_gbk);
  pageUpgrade = makePage(高级选择夹, "page_软件升级", "软件升级"_gbk);
  pageSignIn = makePage(高级选择夹, "page_软件登录", "软件登录"_gbk);

  // Pages are switched from the navigation host above the tab control, so
  // the tab row itself is not shown and every page has the control's full
  // 705x305.
  高级选择夹->setTabRowVisible(false);
  buildNavigationFallback();

  buildHomePage();
  buildLoadPages();
  buildSuggestionPage();
  buildUpgradePage();
  buildSignInPage();

  菜单 = new QMenu(this);
  菜单->setObjectName(QStringLiteral("菜单"));
  菜单_常规配置 = 菜单->addAction(ui::toQ("常规配置(&S)"_gbk));
  菜单_查看帮助 = 菜单->addAction(ui::toQ("查看帮助(&H)"_gbk));
  菜单->addSeparator();
  菜单_关于 = 菜单->addAction(ui::toQ("关于(&A)"_gbk));

  connectShellHandlers();
  nameControls();
  orderTabStops();
  ui::enterPressesButtons(this);
  高级选择夹->setCurrentIndex(kHomePage);
}

MainWindow::~MainWindow() {
  // No page starts new work while the window waits below.
  for (const std::unique_ptr<WindowPage>& p : pages_) p->windowGoing(*this);
  // Background tasks write this window's controls and its pages' state:
  // let them end while both still exist.
  ui::waitForTasks();
  pages_.clear();
}

void MainWindow::addPage(std::unique_ptr<WindowPage> page) {
  // Kept before it is installed, so its handlers find it already.
  pages_.push_back(std::move(page));
  pages_.back()->install(*this);
}

void MainWindow::startPages() {
  for (const std::unique_ptr<WindowPage>& p : pages_) p->startAfterConfiguration(*this);
}

void MainWindow::buildMemberCard() {
  PLACE(外形框_个人信息总, this, 16, 29, 232, 68);
  PLACE(外形框_头像外围, 外形框_个人信息总, 5, 4, 60, 60);
  PLACE(图片框_头像, 外形框_头像外围, 4, 4, 52, 52);
  PLACE(透明标签_昵称, 外形框_个人信息总, 74, 9, 146, 16);
  PLACE(透明标签_上次登录, 外形框_个人信息总, 75, 32, 157, 16);
  PLACE(超级链接框_会员中心, 外形框_个人信息总, 119, 47, 48, 16);
  PLACE(超级链接框_登录注销, 外形框_个人信息总, 177, 47, 48, 16);
  PLACE(按钮_个人信息显隐, this, 248, 29, 8, 68);

  外形框_个人信息总->setFrameShape(QFrame::StyledPanel);
  外形框_头像外围->setFrameShape(QFrame::StyledPanel);
  ui::setText(透明标签_昵称, "游客"_gbk);
  ui::setTextColour(透明标签_昵称, kGuestNameColour);
  ui::setText(超级链接框_会员中心, "注册"_gbk);
  ui::setLinkAddress(超级链接框_会员中心, signUpAddress(settings()));
  ui::setText(超级链接框_登录注销, "登录"_gbk);
  图片框_头像->setCursor(Qt::PointingHandCursor);
}

void MainWindow::buildNavigationFallback() {
  // Plain tabs in the navigation host; the skin's navigation bar takes
  // their place when the window is dressed.
  navigationFallback = new QTabBar(图片框_导航);
  navigationFallback->setObjectName(QStringLiteral("navigationFallback"));
  navigationFallback->setDrawBase(false);
  navigationFallback->setExpanding(false);
  for (const char* item : {"首页", "载入", "建议提交", "软件升级"}) navigationFallback->addTab(QString::fromUtf8(item));
  navigationFallback->setGeometry(0, 80 - navigationFallback->sizeHint().height(), 360,
                                  navigationFallback->sizeHint().height());
  connect(navigationFallback, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) ui::setCurrentPage(高级选择夹, index);
  });
  connect(高级选择夹, &QTabWidget::currentChanged, this, [this](int index) {
    const QSignalBlocker block(navigationFallback);
    navigationFallback->setCurrentIndex(index < navigationFallback->count() ? index : -1);
  });
}

void MainWindow::buildHomePage() { PLACE(超文本浏览框_公告, pageHome, -12, -17, 747, 329); }

void MainWindow::buildLoadPages() {
  PLACE(高级选择夹1, pageLoad, 0, 0, 705, 305);
  pageList = makePage(高级选择夹1, "page_载入1", "载入1"_gbk);
  pageDetail = makePage(高级选择夹1, "page_载入2", "载入2"_gbk);
  // The inner pages are switched by the program (double click, back
  // buttons), so the inner tab row is not shown.
  高级选择夹1->setTabRowVisible(false);

  QWidget* p = pageList;
  PLACE(超级列表框_列表读取, p, 8, 8, 689, 248);
  PLACE(按钮_载入_帮助, p, 10, 264, 96, 32);
  PLACE(组合框_线路, p, 279, 272, 64, 20);
  PLACE(组合框_类别, p, 343, 272, 240, 20);
  PLACE(按钮_加载, p, 587, 264, 96, 32);
  PLACE(按钮1, p, 681, 264, 16, 32);
  PLACE(外形框3, p, 130, 264, 552, 32);
  PLACE(标签_页数, 外形框3, 296, 5, 80, 24);
  PLACE(按钮_上一页, 外形框3, 394, 0, 80, 32);
  PLACE(按钮_下一页, 外形框3, 474, 0, 80, 32);

  const std::pair<const char*, int> columns[] = {
      {"标题", 400}, {"推荐", 50}, {"大小", 90}, {"发布日期", 70}, {"地址", 50}};
  for (const auto& [title, width] : columns) ui::listview::appendColumn(超级列表框_列表读取, gbkFromUtf8(title), width);
  ui::setText(按钮_载入_帮助, "帮助"_gbk);
  ui::combo::addItem(组合框_线路, routeOne());
  ui::combo::addItem(组合框_线路, routeTwo());
  ui::combo::setCurrentIndex(组合框_线路, 0);
  for (int i = 0; i < static_cast<int>(categoryTable().size()); ++i) ui::combo::addItem(组合框_类别, categoryLabel(i));
  ui::combo::setCurrentIndex(组合框_类别, 0);
  ui::setText(按钮_加载, "加载"_gbk);
  ui::setText(按钮1, "↓"_gbk);
  ui::setText(标签_页数, "0/0"_gbk);
  ui::setText(按钮_上一页, "上一页"_gbk);
  ui::setText(按钮_下一页, "下一页"_gbk);
  外形框3->hide();

  QWidget* d = pageDetail;
  PLACE(读_编辑框_内容, d, 8, 8, 409, 224);
  PLACE(读_选择列表框_下载链接, d, 424, 8, 272, 224);
  PLACE(读_选择框_下载链接, d, 424, 232, 80, 24);
  PLACE(按钮_输出复制, d, 425, 256, 40, 40);
  PLACE(读_编辑框_下载地址输出, d, 41, 235, 376, 64);
  PLACE(按钮2, d, 7, 234, 32, 64);
  PLACE(按钮4, d, 569, 239, 48, 57);
  PLACE(按钮3, d, 617, 237, 80, 59);
  ui::setText(读_编辑框_内容, "[内容]"_gbk);
  ui::checklist::addItem(读_选择列表框_下载链接, "下载列表"_gbk);
  ui::setText(读_选择框_下载链接, "全选"_gbk);
  ui::setText(按钮_输出复制, "生成链接"_gbk);
  ui::setText(读_编辑框_下载地址输出, "[下载地址输出]"_gbk);
  ui::setText(按钮2, "×"_gbk);
  ui::setText(按钮4, "帮助"_gbk);
  ui::setText(按钮3, "返回"_gbk);
}

void MainWindow::buildSuggestionPage() {
  QWidget* p = pageSuggest;
  PLACE(意见提交_动画框, p, 8, 8, 455, 288);
  PLACE(意见提交_动画物体, 意见提交_动画框, 13, 13, 1, 1);
  PLACE(透明标签1, p, 481, 21, 64, 240);
  PLACE(意见提交_昵称, p, 518, 17, 147, 20);
  PLACE(意见提交_意见描述, p, 481, 61, 184, 64);
  PLACE(意见提交_单选框_我来改进产品, p, 532, 146, 111, 24);
  PLACE(意见提交_单选框_功能有问题啊, p, 532, 165, 111, 24);
  PLACE(意见提交_QQ号码, p, 526, 186, 136, 20);
  PLACE(意见提交_邮箱地址, p, 537, 210, 125, 20);
  PLACE(意见提交_验证码, p, 527, 233, 80, 20);
  PLACE(意见提交_图片框_验证码, p, 611, 232, 50, 22);
  PLACE(意见提交_重置, p, 480, 264, 80, 32);
  PLACE(意见提交_提交, p, 583, 264, 80, 32);

  意见提交_动画物体->hide();
  // One line per row of the form, from the top: each name beside its field.
  透明标签1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ui::setText(
      透明标签1,
      "昵称：\r\n\r\n意见描述：\r\n\r\n\r\n\r\n\r\n\r\n\r\n意见分类：\r\n\r\n\r\n\r\n\r\nQQ号码：\r\n\r\n邮箱地址：\r\n\r\n验证码："_gbk);
  ui::setText(意见提交_单选框_我来改进产品, "我来改进产品"_gbk);
  ui::setText(意见提交_单选框_功能有问题啊, "功能有问题啊"_gbk);
  ui::setTicked(意见提交_单选框_我来改进产品, true);
  ui::setText(意见提交_重置, "重置"_gbk);
  ui::setText(意见提交_提交, "提交"_gbk);
}

void MainWindow::buildUpgradePage() {
  QWidget* p = pageUpgrade;
  PLACE(超级列表框_插件下载, p, 9, 8, 688, 248);
  PLACE(按钮_软件升级, p, 9, 264, 112, 32);
  PLACE(按钮_插件升级帮助, p, 344, 264, 112, 32);
  PLACE(按钮_读取列表, p, 464, 264, 112, 32);
  PLACE(按钮_打开链接, p, 584, 264, 112, 32);
  PLACE(外形框1, p, 456, 119, 239, 116);
  PLACE(透明标签5, 外形框1, 8, 8, 220, 56);
  PLACE(透明标签6, 外形框1, 8, 67, 105, 48);
  PLACE(超级按钮_本地下载, 外形框1, 138, 71, 94, 40);
  PLACE(气球提示框1, 外形框1, 208, 44, 26, 26);
  PLACE(超级按钮_左, 外形框1, 193, 0, 14, 17);
  PLACE(超级按钮_右, 外形框1, 207, 0, 14, 17);
  PLACE(超级按钮_关, 外形框1, 221, 0, 17, 17);

  透明标签5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  透明标签6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  外形框1->setFrameShape(QFrame::StyledPanel);
  外形框1->setAutoFillBackground(true);
  外形框1->hide();
  气球提示框1->hide();
  ui::setText(按钮_软件升级, "软件升级"_gbk);
  ui::setText(按钮_插件升级帮助, "帮助"_gbk);
  ui::setText(按钮_读取列表, "读取列表"_gbk);
  ui::setText(按钮_打开链接, "打开链接"_gbk);
  ui::setText(透明标签5, "名称：\r\n类型：\r\n大小："_gbk);
  ui::setText(透明标签6, "简介：\r\n\r\n<鼠标点此查看>"_gbk);
  ui::setText(超级按钮_本地下载, "本地下载"_gbk);
  ui::setText(超级按钮_左, "<"_gbk);
  ui::setText(超级按钮_右, ">"_gbk);
  ui::setText(超级按钮_关, "×"_gbk);
}

void MainWindow::buildSignInPage() {
  PLACE(图片框_账号登录, pageSignIn, 3, 2, 700, 300);
  PLACE(外形框2, 图片框_账号登录, 456, 30, 230, 240);
  QWidget* b = 外形框2;
  PLACE(透明标签2, b, 21, 14, 184, 32);
  PLACE(透明标签3, b, 15, 66, 48, 24);
  PLACE(编辑框_帐号, b, 64, 68, 144, 24);
  PLACE(透明标签4, b, 16, 106, 48, 24);
  PLACE(编辑框_密码, b, 64, 109, 144, 24);
  PLACE(选择框_记住密码, b, 62, 143, 71, 32);
  PLACE(选择框_自动登录, b, 137, 143, 71, 32);
  PLACE(超级按钮_游客登录与清除, b, 13, 183, 49, 40);
  PLACE(超级按钮_登录注销, b, 62, 183, 152, 40);
  PLACE(超级按钮_积分系统, b, 183, 183, 30, 40);
  PLACE(外形框_会员基本信息, b, 14, 64, 200, 112);
  QWidget* m = 外形框_会员基本信息;
  PLACE(透明标签_问候, m, 5, -4, 120, 32);
  PLACE(透明标签_会员ID, m, 5, 21, 120, 32);
  PLACE(透明标签_当前阶位, m, 5, 40, 120, 32);
  PLACE(透明标签_阶位, m, 65, 46, 72, 24);
  PLACE(透明标签_上次登录IP, m, 5, 61, 120, 32);
  PLACE(透明标签_IP, m, 77, 74, 104, 8);
  // The address's place is 8 pixels high, less than one line of text: the
  // label keeps the place's middle and takes a line's height, so the
  // address is not cut.
  透明标签_IP->setGeometry(77, 72, 104, 12);

  外形框2->setFrameShape(QFrame::StyledPanel);
  外形框_会员基本信息->setAutoFillBackground(true);
  编辑框_密码->setEchoMode(QLineEdit::Password);
  ui::setText(透明标签2, "登录软件"_gbk);
  ui::setText(透明标签3, "帐号："_gbk);
  ui::setText(透明标签4, "密码："_gbk);
  ui::setText(选择框_记住密码, "记住密码"_gbk);
  ui::setText(选择框_自动登录, "自动登录"_gbk);
  ui::setText(超级按钮_游客登录与清除, "游客"_gbk);
  ui::setText(超级按钮_登录注销, "登录"_gbk);
  ui::setText(超级按钮_积分系统, "积分系统"_gbk);
  ui::setText(透明标签_当前阶位, "当前阶位："_gbk);
  ui::setText(透明标签_上次登录IP, "上次登录IP："_gbk);
  超级按钮_积分系统->hide();
  外形框_会员基本信息->hide();
}

void MainWindow::nameControls() {
  // What a screen reader reads for controls whose text (or lack of one)
  // does not say what they are for; the others are named by their texts.
  const std::pair<QWidget*, const char*> names[] = {
      {图片框_头像, "头像"},
      {图片框_导航, "导航"},
      {超文本浏览框_公告, "公告"},
      {超级列表框_列表读取, "教程列表"},
      {组合框_线路, "线路"},
      {组合框_类别, "类别"},
      {标签_页数, "页数"},
      {读_编辑框_内容, "教程内容"},
      {读_选择列表框_下载链接, "下载链接"},
      {读_编辑框_下载地址输出, "下载地址输出"},
      {按钮2, "关闭详情"},
      {意见提交_昵称, "昵称"},
      {意见提交_意见描述, "意见描述"},
      {意见提交_QQ号码, "QQ号码"},
      {意见提交_邮箱地址, "邮箱地址"},
      {意见提交_验证码, "验证码"},
      {意见提交_图片框_验证码, "验证码图片"},
      {超级列表框_插件下载, "插件列表"},
      {超级按钮_关, "关闭插件详情"},
      {超级按钮_左, "移到左边"},
      {超级按钮_右, "移到右边"},
      {透明标签6, "查看简介"},
      {编辑框_帐号, "帐号"},
      {编辑框_密码, "密码"},
  };
  for (const auto& [control, name] : names) control->setAccessibleName(QString::fromUtf8(name));
  const std::pair<QWidget*, const char*> descriptions[] = {
      {图片框_头像, "打开登录页"},
      {按钮1, "弹出或收起 上一页/下一页 按钮"},
      {按钮_载入_帮助, "线路和加载的说明"},
      {标签_页数, "当前页/总页数"},
      {按钮2, "返回教程列表"},
  };
  for (const auto& [control, text] : descriptions) control->setAccessibleDescription(QString::fromUtf8(text));
  // The field labels name their fields for a screen reader as well.
  透明标签3->setBuddy(编辑框_帐号);
  透明标签4->setBuddy(编辑框_密码);
  // A screen reader names a drop-down list by the label it is labelled by
  // and reads its current item as its value; the two lists of the list
  // page have no label on the form, so each gets one that is not shown.
  for (auto [combo, text] : {std::pair<QWidget*, const char*>{组合框_线路, "线路"}, {组合框_类别, "类别"}}) {
    auto* label = new ui::Label(combo->parentWidget());
    label->setObjectName(combo->objectName() + QStringLiteral("_名称"));
    label->setText(QString::fromUtf8(text));
    label->setBuddy(combo);
    label->hide();
  }
  nameCardToggle();
  namePagingToggle();
}

void MainWindow::nameCardToggle() {
  ui::setAccessibleName(按钮_个人信息显隐, ui::visible(外形框_个人信息总) ? "收起名片"_gbk : "展开名片"_gbk);
}

void MainWindow::namePagingToggle() {
  ui::setAccessibleName(按钮1, ui::text(按钮1) == "↑"_gbk ? "收起翻页按钮"_gbk : "弹出翻页按钮"_gbk);
}

void MainWindow::orderTabStops() {
  // Tab and Shift+Tab go through each page in reading order: the member
  // card, the navigation bar, then the page shown (hidden pages and
  // controls are passed over).
  const std::vector<QWidget*> order = {
      图片框_头像, 透明标签_上次登录, 超级链接框_会员中心, 超级链接框_登录注销, 按钮_个人信息显隐, 图片框_导航,
      navigationFallback,
      // 首页
      超文本浏览框_公告,
      // 载入: list page, then the entry's page
      超级列表框_列表读取, 按钮_载入_帮助, 组合框_线路, 组合框_类别, 按钮_加载, 按钮_上一页, 按钮_下一页, 按钮1,
      读_编辑框_内容, 读_选择列表框_下载链接, 按钮2, 读_编辑框_下载地址输出, 读_选择框_下载链接, 按钮_输出复制, 按钮4,
      按钮3,
      // 建议提交
      意见提交_昵称, 意见提交_意见描述, 意见提交_单选框_我来改进产品, 意见提交_单选框_功能有问题啊, 意见提交_QQ号码,
      意见提交_邮箱地址, 意见提交_验证码, 意见提交_重置, 意见提交_提交,
      // 软件升级
      超级列表框_插件下载, 超级按钮_左, 超级按钮_右, 超级按钮_关, 透明标签6, 超级按钮_本地下载, 按钮_软件升级,
      按钮_插件升级帮助, 按钮_读取列表, 按钮_打开链接,
      // 软件登录
      编辑框_帐号, 编辑框_密码, 选择框_记住密码, 选择框_自动登录, 超级按钮_游客登录与清除, 超级按钮_登录注销,
      超级按钮_积分系统};
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void MainWindow::connectShellHandlers() {
  connect(高级选择夹, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == kLoadPage) ui::setFocus(按钮_加载);
  });
  // The entry's page opens with the keyboard on its text, the list page
  // with it on the list.
  connect(高级选择夹1, &QTabWidget::currentChanged, this, [this](int index) {
    if (ui::currentPage(高级选择夹) != kLoadPage) return;
    ui::setFocus(index == kDetailPage ? static_cast<QWidget*>(读_编辑框_内容) : 超级列表框_列表读取);
  });
  // Ctrl+1 to Ctrl+4 choose the navigation items; the page change goes
  // through the navigation bar's rules.
  for (int item = 1; item <= 4; ++item) {
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + item)), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this, item] { ui::setCurrentPage(高级选择夹, item - 1); });
  }
  // F10 opens the main menu from the keyboard, under the caption buttons
  // (the pointer may be anywhere).
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  menuKey->setContext(Qt::WindowShortcut);
  connect(menuKey, &QShortcut::activated, this, [this] {
    const QRect row = skin::skinWindow() ? skin::skinWindow()->captionButtonsRect(this) : QRect();
    ui::popupMenu(菜单, mapToGlobal(row.isValid() ? row.bottomLeft() + QPoint(0, 1) : QPoint(width() / 2, 30)));
  });
  connect(按钮_个人信息显隐, &QPushButton::clicked, this, &MainWindow::toggleMemberCard);
  ui::onLeftRelease(图片框_头像, [this] { ui::setCurrentPage(高级选择夹, kSignInPage); });
  connect(菜单_查看帮助, &QAction::triggered, this, &MainWindow::showHelp);
  connect(菜单_关于, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::created() {
  programState().version = programVersion();
  dressMainWindow(*this, [this] { popUpMenu(); });
  show();
  continueWindowCreation(*this);
}

void MainWindow::popUpMenu() { ui::popupMenu(菜单, ui::mousePosition()); }

void MainWindow::showHelp() { ui::messageBox(generalHelpText(), ui::kOk, ui::kNoIcon, "帮助"_gbk); }

void MainWindow::showAbout() { ui::messageBox(aboutText(settings()), ui::kOk, ui::kInformation, "关于Qelmar"_gbk); }

void MainWindow::toggleMemberCard() {
  if (ui::visible(外形框_个人信息总)) {
    ui::setVisible(外形框_个人信息总, false);
    ui::setLeft(图片框_导航, 16);
    ui::setLeft(按钮_个人信息显隐, 5);
  } else {
    ui::setVisible(外形框_个人信息总, true);
    ui::setLeft(图片框_导航, 264);
    ui::setLeft(按钮_个人信息显隐, 248);
  }
  nameCardToggle();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  if (!e->isAccepted()) return;
  closed_ = true;
  ui::setClosing(true);
  // Loads on the window thread and background tasks waiting on the network,
  // or reaching it later, get their answer (none) at once; the tasks then
  // end by themselves.
  net::closeAll();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  emit sizeChanged();
}

void showLinkStatus(MainWindow& w, const std::string& gbkText) {
  ui::onUiThread([&w, &gbkText] {
    skin::SkinWindow* skin = skin::skinWindow();
    const int idx = skin ? skin->recordIndex(&w) : 0;
    if (!idx || skin->record(idx)->statusParts.empty()) return;
    // The version text the dressing put there comes first, always.
    std::optional<std::string>& base = w.versionStatus_;
    if (!base) base = skin->record(idx)->statusParts[0].text;
    const std::string& version = *base;
    skin->setStatusText(&w, 1, gbkText.empty() ? version : version + "  " + gbkText);
  });
}

std::string linkStatusText(MainWindow& w) {
  return ui::onUiThread([&w] {
    skin::SkinWindow* skin = skin::skinWindow();
    const int idx = skin ? skin->recordIndex(&w) : 0;
    if (!idx || skin->record(idx)->statusParts.empty()) return std::string();
    return skin->record(idx)->statusParts[0].text;
  });
}

}  // namespace vidorra
