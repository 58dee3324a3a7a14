// The dressed main window as a screen reader and a keyboard-only user meet
// it, through Qt's own accessibility interfaces: the names of the
// controls, the painted caption buttons, status parts and navigation items
// with their actions and announcements, the hidden tab rows that are no
// way in, Tab and Shift+Tab through every page, the keys of the
// navigation bar and of the lists, the focus frame, and one whole run with
// the keyboard alone against the demo catalogue.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/core/program_state.h"
#include "app/gui/catalogue/list_filter.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "skin/accessibility.h"
#include "skin/control_paint.h"
#include "skin/navbar.h"
#include "skin/setup.h"
#include "skin/skin_window.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/dressed_demo_window.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"
#include "tests/support/message_boxes.h"
#include "web/text/gbk.h"

using namespace vidorra;

namespace {

// The announcements of the code under test.
struct Announcement {
  QAccessible::Event type;
  QString name;
  QAccessible::Role role;
};
std::vector<Announcement>& announcements() {
  static std::vector<Announcement> a;
  return a;
}
void noteEvent(QAccessibleEvent* e) {
  QAccessibleInterface* i = e->accessibleInterface();
  announcements().push_back(
      {e->type(), i ? i->text(QAccessible::Name) : QString(), i ? i->role() : QAccessible::NoRole});
}
bool announced(QAccessible::Event type, const QString& name) {
  for (const Announcement& a : announcements())
    if (a.type == type && a.name == name) return true;
  return false;
}

QAccessibleInterface* iface(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
// The name a screen reader reads: a drop-down list's is that of the label
// it is labelled by (its own name is its current item).
QString nameOf(QAccessibleInterface* i) {
  if (!i) return {};
  if (i->role() == QAccessible::ComboBox)
    for (const auto& [other, relation] : i->relations(QAccessible::Label)) return other->text(QAccessible::Name);
  return i->text(QAccessible::Name);
}
QString nameOf(QWidget* w) { return nameOf(iface(w)); }

// The children of an object with a role, in order.
std::vector<QAccessibleInterface*> childrenWithRole(QAccessibleInterface* parent, QAccessible::Role role) {
  std::vector<QAccessibleInterface*> out;
  for (int i = 0; parent && i < parent->childCount(); ++i)
    if (QAccessibleInterface* c = parent->child(i); c && c->role() == role) out.push_back(c);
  return out;
}
QStringList namesOf(const std::vector<QAccessibleInterface*>& list) {
  QStringList out;
  for (QAccessibleInterface* i : list) out << nameOf(i);
  return out;
}

// Every object of the tree under root.
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit, int depth = 0) {
  if (!root || depth > 40) return;
  visit(root);
  for (int i = 0; i < root->childCount(); ++i) walk(root->child(i), visit, depth + 1);
}

void press(QAccessibleInterface* i, const QString& action = QAccessibleActionInterface::pressAction()) {
  ASSERT_TRUE(i && i->actionInterface());
  ASSERT_TRUE(i->actionInterface()->actionNames().contains(action)) << nameOf(i).toStdString();
  i->actionInterface()->doAction(action);
  QApplication::processEvents();
}

// A key as the keyboard gives it to the control that has the focus.
void key(QWidget* window, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QTest::keyClick(target, k, m);
  QApplication::processEvents();
}

// Tab (or Shift+Tab) until the focus is on `target`; false when it does
// not get there within `limit` presses.
bool tabTo(QWidget* window, QWidget* target, bool back = false, int limit = 60) {
  for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i)
    key(window, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
  return QApplication::focusWidget() == target;
}

class AccessibilityTest : public test::DressedWindow {
 protected:
  void SetUp() override {
    // Qt's accessibility is active only once a bridge to an assistive
    // tool is: on xcb with the accessibility bus of a private D-Bus
    // session (see tests/CMakeLists.txt). It connects with the event loop.
    for (int i = 0; i < 100 && !QAccessible::isActive(); ++i) QTest::qWait(50);
    if (!QAccessible::isActive()) GTEST_SKIP() << "no accessibility bridge (run on xcb with an AT-SPI bus)";
    QAccessible::installUpdateHandler(noteEvent);
    announcements().clear();
    boxes = std::make_unique<test::MessageBoxRecorder>();
    DressedWindow::SetUp();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    bar = skin::navigationBar();
    ASSERT_TRUE(bar && bar->host() == window->图片框_导航);
  }
  void TearDown() override {
    DressedWindow::TearDown();
    QAccessible::installUpdateHandler(nullptr);
    announcements().clear();
    boxes.reset();
  }
  QAccessibleInterface* frame() { return iface(window.get()); }
  std::vector<QAccessibleInterface*> navItems() {
    return childrenWithRole(iface(window->图片框_导航), QAccessible::PageTab);
  }
  skin::SkinRecord& record() { return *skin::skinWindow()->recordOf(window.get()); }

  std::unique_ptr<test::MessageBoxRecorder> boxes;
  skin::NavBar* bar = nullptr;
};

// --- names ------------------------------------------------------------------

TEST_F(AccessibilityTest, ControlsAreNamedForWhatTheyAreFor) {
  MainWindow& w = *window;
  installListFilter(w);  // (the catalogue page made it already; the call finds it)
  const struct {
    QWidget* control;
    const char* name;
    QAccessible::Role role;
  } cases[] = {
      {w.图片框_头像, "头像", QAccessible::NoRole},
      {w.按钮_个人信息显隐, "收起名片", QAccessible::Button},
      {w.图片框_导航, "导航", QAccessible::PageTabList},
      {w.超文本浏览框_公告, "公告", QAccessible::NoRole},
      {w.超级列表框_列表读取, "教程列表", QAccessible::NoRole},
      {w.组合框_线路, "线路", QAccessible::ComboBox},
      {w.组合框_类别, "类别", QAccessible::ComboBox},
      {w.按钮_加载, "加载", QAccessible::Button},
      {w.按钮1, "弹出翻页按钮", QAccessible::Button},
      {w.读_编辑框_内容, "教程内容", QAccessible::EditableText},
      {w.读_选择列表框_下载链接, "下载链接", QAccessible::NoRole},
      {w.读_选择框_下载链接, "全选", QAccessible::CheckBox},
      {w.读_编辑框_下载地址输出, "下载地址输出", QAccessible::EditableText},
      {w.按钮2, "关闭详情", QAccessible::Button},
      {w.意见提交_QQ号码, "QQ号码", QAccessible::EditableText},
      {w.超级列表框_插件下载, "插件列表", QAccessible::NoRole},
      {w.超级按钮_左, "移到左边", QAccessible::Button},
      {w.编辑框_帐号, "帐号", QAccessible::EditableText},
      {w.编辑框_密码, "密码", QAccessible::EditableText},
      {w.选择框_记住密码, "记住密码", QAccessible::CheckBox},
      {listFilterField(w), "筛选", QAccessible::EditableText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    QAccessibleInterface* i = iface(c.control);
    ASSERT_TRUE(i);
    EXPECT_EQ(nameOf(i), QString::fromUtf8(c.name));
    if (c.role != QAccessible::NoRole) EXPECT_EQ(i->role(), c.role);
  }
  // The filter field's button closes the filter.
  QLineEdit* field = listFilterField(w);
  ui::setCurrentPage(w.高级选择夹, kLoadPage);
  openListFilter(w);
  QTest::keyClicks(field, QStringLiteral("x"));
  QAction* close = field->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
  ASSERT_TRUE(close);
  EXPECT_EQ(close->text(), QStringLiteral("关闭筛选"));
  close->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(listFilterOpen(w));
}

TEST_F(AccessibilityTest, NoUsableControlOfAnyPageIsUnnamed) {
  MainWindow& w = *window;
  const std::pair<int, int> pages[] = {{kHomePage, kListPage},    {kLoadPage, kListPage},    {kLoadPage, kDetailPage},
                                       {kSuggestPage, kListPage}, {kUpgradePage, kListPage}, {kSignInPage, kListPage}};
  int checked = 0;
  for (auto [page, inner] : pages) {
    ui::setCurrentPage(w.高级选择夹, page);
    ui::setCurrentPage(w.高级选择夹1, inner);
    QApplication::processEvents();
    for (QWidget* c : w.findChildren<QWidget*>()) {
      if (!c->isVisible() || !c->isEnabled() || !(c->focusPolicy() & Qt::TabFocus)) continue;
      ++checked;
      EXPECT_FALSE(nameOf(c).trimmed().isEmpty()) << c->objectName().toStdString() << " on page " << page;
    }
  }
  EXPECT_GT(checked, 30);
}

TEST_F(AccessibilityTest, MemberCardToggleSaysWhatItDoesNext) {
  MainWindow& w = *window;
  w.按钮_个人信息显隐->click();
  EXPECT_EQ(nameOf(w.按钮_个人信息显隐), QStringLiteral("展开名片"));
  EXPECT_TRUE(announced(QAccessible::NameChanged, QStringLiteral("展开名片")));
  w.按钮_个人信息显隐->click();
  EXPECT_EQ(nameOf(w.按钮_个人信息显隐), QStringLiteral("收起名片"));
  ui::setCurrentPage(w.高级选择夹, kLoadPage);
  w.按钮1->click();
  EXPECT_EQ(nameOf(w.按钮1), QStringLiteral("收起翻页按钮"));
}

// --- the painted frame ----------------------------------------------------------

TEST_F(AccessibilityTest, CaptionButtonsArePushButtonsWithAPressAction) {
  QAccessibleInterface* f = frame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->role(), QAccessible::Window);
  std::vector<QAccessibleInterface*> buttons = childrenWithRole(f, QAccessible::Button);
  // The painted ones, not the window's button widgets.
  std::erase_if(buttons, [](QAccessibleInterface* i) { return i->object() != nullptr; });
  ASSERT_EQ(namesOf(buttons), (QStringList{"主菜单", "最小化", "最大化", "关闭"}));
  const skin::SkinRecord& r = record();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i]->rect(), QRect(window->mapToGlobal(r.buttons[i].hit.toAlignedRect().topLeft()),
                                        r.buttons[i].hit.toAlignedRect().size()));
    EXPECT_EQ(f->indexOfChild(buttons[i]), static_cast<int>(i));
    EXPECT_EQ(buttons[i]->parent(), f);
    EXPECT_EQ(f->childAt(buttons[i]->rect().center().x(), buttons[i]->rect().center().y()), buttons[i]);
  }

  // 主菜单 pops up the main menu.
  press(buttons[0]);
  EXPECT_TRUE(window->菜单->isVisible());
  window->菜单->close();

  // 最大化 maximizes and is called 还原 then, and back.
  press(buttons[2]);
  EXPECT_TRUE(record().maximized);
  EXPECT_EQ(nameOf(buttons[2]), QStringLiteral("还原"));
  EXPECT_TRUE(announced(QAccessible::NameChanged, QStringLiteral("还原")));
  press(buttons[2]);
  EXPECT_FALSE(record().maximized);
  EXPECT_EQ(nameOf(buttons[2]), QStringLiteral("最大化"));
}

TEST_F(AccessibilityTest, StatusPartsAreLabelsThatAnnounceTheirTexts) {
  const std::vector<QAccessibleInterface*> parts = childrenWithRole(frame(), QAccessible::StaticText);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(nameOf(parts[0]), QStringLiteral("当前版本:V") + QString::fromStdString(utf8FromGbk(programVersion())));
  EXPECT_TRUE(nameOf(parts[2]).startsWith(QStringLiteral("官方网站:")));
  EXPECT_EQ(parts[0]->rect().topLeft(), window->mapToGlobal(record().statusPartRects[0].topLeft()));

  announcements().clear();
  skin::skinWindow()->setStatusText(window.get(), 1, "已读取 3 页"_gbk);
  EXPECT_EQ(nameOf(parts[0]), QStringLiteral("已读取 3 页"));
  EXPECT_TRUE(announced(QAccessible::NameChanged, QStringLiteral("已读取 3 页")));
  // The same text again tells nothing new.
  announcements().clear();
  skin::skinWindow()->setStatusText(window.get(), 1, "已读取 3 页"_gbk);
  EXPECT_FALSE(announced(QAccessible::NameChanged, QStringLiteral("已读取 3 页")));
}

// --- the navigation bar -----------------------------------------------------------

TEST_F(AccessibilityTest, NavigationItemsArePageTabsChosenByTheirActions) {
  std::vector<QAccessibleInterface*> items = navItems();
  ASSERT_EQ(namesOf(items), (QStringList{"首页", "载入", "建议提交", "软件升级"}));
  EXPECT_TRUE(items[0]->state().selected);
  EXPECT_TRUE(items[0]->state().selectable);
  EXPECT_EQ(items[1]->rect(),
            QRect(window->图片框_导航->mapToGlobal(bar->itemRect(2).topLeft()), bar->itemRect(2).size()));

  // Pressing 载入 goes through the bar: selection, page, and the focus on 加载.
  press(items[1]);
  EXPECT_EQ(window->高级选择夹->currentIndex(), kLoadPage);
  EXPECT_TRUE(items[1]->state().selected);
  EXPECT_FALSE(items[0]->state().selected);
  EXPECT_TRUE(bar->isItemSelected(2));
  EXPECT_EQ(QApplication::focusWidget(), window->按钮_加载);
  EXPECT_TRUE(announced(QAccessible::StateChanged, QStringLiteral("载入")));

  // The select action does the same.
  press(items[3], skin::selectAction());
  EXPECT_EQ(window->高级选择夹->currentIndex(), kUpgradePage);
  EXPECT_TRUE(items[3]->state().selected);

  // Focusing an item puts the keyboard on it.
  press(items[2], QAccessibleActionInterface::setFocusAction());
  EXPECT_EQ(QApplication::focusWidget(), window->图片框_导航);
  EXPECT_TRUE(items[2]->state().focused);
  EXPECT_EQ(iface(window->图片框_导航)->focusChild(), items[2]);
}

TEST_F(AccessibilityTest, HiddenTabRowsAreNoSecondWayIn) {
  // No page tab outside the navigation bar in the whole tree.
  QStringList tabs;
  walk(frame(), [&](QAccessibleInterface* i) {
    if (i->role() == QAccessible::PageTab) tabs << nameOf(i);
  });
  EXPECT_EQ(tabs, (QStringList{"首页", "载入", "建议提交", "软件升级"}));

  // Switched through the page container's own hidden row all the same,
  // the bar follows by its rules and the focus goes to 加载.
  window->高级选择夹->tabBar()->setCurrentIndex(kLoadPage);
  QApplication::processEvents();
  EXPECT_TRUE(bar->isItemSelected(2));
  EXPECT_FALSE(bar->isItemSelected(1));
  EXPECT_TRUE(navItems()[1]->state().selected);
  EXPECT_EQ(QApplication::focusWidget(), window->按钮_加载);
  // And through the plain tabs the undressed window had.
  window->navigationFallback->setCurrentIndex(kSuggestPage);
  QApplication::processEvents();
  EXPECT_EQ(window->高级选择夹->currentIndex(), kSuggestPage);
  EXPECT_TRUE(bar->isItemSelected(3));
}

TEST_F(AccessibilityTest, NavigationBarIsATabStopWithArrowsSpaceAndShortcuts) {
  MainWindow& w = *window;
  w.按钮_个人信息显隐->setFocus();
  key(&w, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w.图片框_导航);
  EXPECT_EQ(bar->focusItem(), 1);  // starts on the selected item
  key(&w, Qt::Key_Right);
  EXPECT_EQ(bar->focusItem(), 2);
  EXPECT_TRUE(navItems()[1]->state().focused);
  EXPECT_TRUE(announced(QAccessible::Focus, QStringLiteral("载入")));
  EXPECT_EQ(w.高级选择夹->currentIndex(), kHomePage);  // moving chooses nothing
  key(&w, Qt::Key_Left);
  key(&w, Qt::Key_Left);
  EXPECT_EQ(bar->focusItem(), 4);  // round to the last
  key(&w, Qt::Key_Space);
  EXPECT_EQ(w.高级选择夹->currentIndex(), kUpgradePage);
  EXPECT_TRUE(bar->isItemSelected(4));
  key(&w, Qt::Key_Home);
  key(&w, Qt::Key_Right);
  key(&w, Qt::Key_Return);
  EXPECT_EQ(w.高级选择夹->currentIndex(), kLoadPage);
  EXPECT_EQ(QApplication::focusWidget(), w.按钮_加载);

  for (int item = 1; item <= 4; ++item) {
    key(&w, static_cast<Qt::Key>(Qt::Key_0 + item), Qt::ControlModifier);
    EXPECT_EQ(w.高级选择夹->currentIndex(), item - 1) << item;
    EXPECT_TRUE(bar->isItemSelected(item)) << item;
  }
}

// --- the keyboard ----------------------------------------------------------------------

TEST_F(AccessibilityTest, TabAndShiftTabGoRoundEveryPageWithoutSticking) {
  MainWindow& w = *window;
  const std::pair<int, int> pages[] = {{kHomePage, kListPage},    {kLoadPage, kListPage},    {kLoadPage, kDetailPage},
                                       {kSuggestPage, kListPage}, {kUpgradePage, kListPage}, {kSignInPage, kListPage}};
  for (auto [page, inner] : pages) {
    for (bool back : {false, true}) {
      SCOPED_TRACE(std::to_string(page) + "/" + std::to_string(inner) + (back ? " back" : ""));
      ui::setCurrentPage(w.高级选择夹, page);
      ui::setCurrentPage(w.高级选择夹1, inner);
      if (page == kLoadPage && inner == kListPage && w.外形框3->isHidden()) w.按钮1->click();
      w.按钮_个人信息显隐->setFocus();
      QApplication::processEvents();
      // The visible stops of the window: Tab must reach every one and come
      // back round.
      std::set<QWidget*> stops;
      for (QWidget* c : w.findChildren<QWidget*>()) {
        // Of a group of radio buttons Tab reaches the chosen one; the arrow
        // keys go to the others.
        auto* radio = qobject_cast<QRadioButton*>(c);
        if (radio && radio->autoExclusive() && !radio->isChecked()) continue;
        if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) && c->window() == &w) stops.insert(c);
      }
      std::set<QWidget*> reached;
      QWidget* previous = nullptr;
      for (int i = 0; i < 80 && reached.size() < stops.size(); ++i) {
        key(&w, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, previous) << "stuck on " << (now ? now->objectName().toStdString() : "nothing");
        ASSERT_TRUE(now && now->isVisible()) << (now ? now->objectName().toStdString() : "nothing");
        reached.insert(now);
        previous = now;
      }
      for (QWidget* s : stops) EXPECT_TRUE(reached.count(s)) << "never reached " << s->objectName().toStdString();
    }
  }
}

TEST_F(AccessibilityTest, EnterPressesButtonsAndReleaseHandlersRunFromTheKeyboard) {
  MainWindow& w = *window;
  ui::setCurrentPage(w.高级选择夹, kLoadPage);
  w.按钮1->setFocus();
  key(&w, Qt::Key_Return);
  EXPECT_FALSE(w.外形框3->isHidden());
  key(&w, Qt::Key_Space);
  EXPECT_TRUE(w.外形框3->isHidden());
  // The avatar (a picture the mouse releases) is a stop; Enter opens the
  // sign-in page.
  EXPECT_TRUE(w.图片框_头像->focusPolicy() & Qt::TabFocus);
  w.图片框_头像->setFocus();
  key(&w, Qt::Key_Return);
  EXPECT_EQ(w.高级选择夹->currentIndex(), kSignInPage);
  // The plug-in details panel's close button runs its release handler on
  // Space.
  ui::setCurrentPage(w.高级选择夹, kUpgradePage);
  w.外形框1->show();
  w.超级按钮_关->setFocus();
  key(&w, Qt::Key_Space);
  EXPECT_TRUE(w.外形框1->isHidden());
}

TEST_F(AccessibilityTest, ListMenusOpenWithTheMenuKeyAndShiftF10) {
  MainWindow& w = *window;
  ui::setCurrentPage(w.高级选择夹, kLoadPage);
  auto* menu = w.超级列表框_列表读取->findChild<QMenu*>(QStringLiteral("列表菜单"));
  ASSERT_TRUE(menu);
  ui::listview::appendRow(w.超级列表框_列表读取);
  ui::listview::setCurrentRow(w.超级列表框_列表读取, 0);
  w.超级列表框_列表读取->setFocus();
  for (auto [k, m] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
    key(&w, k, m);
    EXPECT_TRUE(menu->isVisible()) << k;
    menu->close();
    QApplication::processEvents();
    w.超级列表框_列表读取->setFocus();
  }
}

// --- the focus frame ---------------------------------------------------------------------

TEST_F(AccessibilityTest, FocusFrameIsDrawnInTheHighlightColourAtEveryScale) {
  const skin::Colour highlight = skin::skinWindow()->theme.highlight;
  for (qreal dpr : {1.0, 2.0}) {
    QImage img(QSize(60, 30) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      skin::paintFocusFrame(p, QRectF(0, 0, 60, 30), highlight);
    }
    // The middle of the top edge, one pixel in: the highlight colour.
    const QColor top = img.pixelColor(static_cast<int>(30 * dpr), static_cast<int>(1 * dpr));
    EXPECT_EQ(top.rgb(), skin::argb(highlight, 255).rgb()) << dpr;
    EXPECT_EQ(img.pixelColor(static_cast<int>(30 * dpr), static_cast<int>(15 * dpr)), QColor(Qt::white)) << dpr;
  }

  // Where the keyboard is in the window: the navigation item, a check box.
  MainWindow& w = *window;
  bar->focusOnItem(2);
  const QRect item = bar->itemRect(2);
  // Pictures at the screen's scale (run with QT_SCALE_FACTOR=2 for twice
  // the size) for a person to look at.
  const QString scale = QStringLiteral("x%1").arg(w.devicePixelRatioF());
  QImage shotNow = shot();
  save(w.grab().toImage(), "focus_navigation", scale);
  const QPoint edge = w.图片框_导航->mapTo(&w, QPoint(item.center().x(), item.top() + 1));
  EXPECT_EQ(shotNow.pixelColor(edge).rgb(), skin::argb(highlight, 255).rgb());

  ui::setCurrentPage(w.高级选择夹, kSignInPage);
  w.选择框_记住密码->setFocus();
  shotNow = shot();
  save(w.grab().toImage(), "focus_check_box", scale);
  ui::setCurrentPage(w.高级选择夹, kLoadPage);
  w.组合框_类别->setFocus();
  save(w.grab().toImage(), "focus_combo", scale);
  w.按钮_加载->setFocus();
  save(w.grab().toImage(), "focus_button", scale);
  ui::setCurrentPage(w.高级选择夹, kSignInPage);
  w.选择框_记住密码->setFocus();
  QApplication::processEvents();
  const QRect box = w.选择框_记住密码->geometry();
  const QPoint boxEdge = w.选择框_记住密码->mapTo(&w, QPoint(box.width() / 2, 1));
  EXPECT_EQ(shotNow.pixelColor(boxEdge).rgb(), skin::argb(highlight, 255).rgb());
}

// --- one run with the keyboard alone ---------------------------------------------------------

class KeyboardRunTest : public test::DressedDemoWindow {};

TEST_F(KeyboardRunTest, ReachLoadChooseACategoryOpenAnEntryTickAndCopyItsLinks) {
  MainWindow& win = *w;
  // Reach the navigation bar, go to 载入 and choose it.
  ASSERT_TRUE(tabTo(&win, win.图片框_导航));
  key(&win, Qt::Key_Right);
  key(&win, Qt::Key_Space);
  ASSERT_EQ(win.高级选择夹->currentIndex(), kLoadPage);
  ASSERT_EQ(QApplication::focusWidget(), win.按钮_加载);

  // Back to the category box, three categories down with the arrow key.
  ASSERT_TRUE(tabTo(&win, win.组合框_类别, true));
  for (int i = 0; i < 3; ++i) key(&win, Qt::Key_Down);
  ASSERT_EQ(ui::combo::currentIndex(win.组合框_类别), 3);

  // Load it.
  ASSERT_TRUE(tabTo(&win, win.按钮_加载));
  key(&win, Qt::Key_Space);
  QWidget* list = win.超级列表框_列表读取;
  ASSERT_GT(ui::listview::rowCount(list), 0);

  // Into the list, the first row, Enter opens it.
  ASSERT_TRUE(tabTo(&win, list));
  key(&win, Qt::Key_Down);
  if (ui::listview::currentRow(list) != 0) key(&win, Qt::Key_Home);
  ASSERT_EQ(ui::listview::currentRow(list), 0);
  key(&win, Qt::Key_Return);
  ASSERT_EQ(win.高级选择夹1->currentIndex(), kDetailPage);
  const std::vector<std::string> links = programState().downloadLinks;
  ASSERT_FALSE(links.empty());

  // Tick every link with 全选, generate the lines, copy them.
  ASSERT_TRUE(tabTo(&win, win.读_选择框_下载链接));
  key(&win, Qt::Key_Space);
  for (int i = 0; i < ui::checklist::itemCount(win.读_选择列表框_下载链接); ++i)
    EXPECT_TRUE(ui::checklist::isTicked(win.读_选择列表框_下载链接, i)) << i;
  ASSERT_TRUE(tabTo(&win, win.按钮_输出复制));
  key(&win, Qt::Key_Space);
  ASSERT_EQ(ui::text(win.按钮_输出复制), "复制链接"_gbk);
  key(&win, Qt::Key_Return);
  std::string expected;
  for (const std::string& l : links) expected += l + "\r\n";
  EXPECT_EQ(ui::clipboardText(), expected);
  ASSERT_EQ(boxes->boxes().size(), 1u);
  EXPECT_EQ(boxes->boxes()[0].title, "提示"_gbk);
}

}  // namespace
