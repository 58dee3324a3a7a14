// The skinned frame's mouse rules on the dressed main window, with the
// pointer driven through the window system (QtTest on the window): only the
// caption zone that no child window covers moves or maximizes the window,
// a move starts only once the pointer has travelled the drag distance, and
// a child's own click handling always sees the whole click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>

#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "skin/frame_layout.h"
#include "skin/setup.h"
#include "skin/skin_window.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"

using namespace vidorra;
using namespace vidorra::skin;

namespace {

class FrameMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    window = test::makeDressedWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    ASSERT_GT(drag(), 1);
  }
  void TearDown() override {
    window.reset();
    releaseSkin();
  }
  SkinRecord& rec() { return *skinWindow()->recordOf(window.get()); }
  static int drag() { return QGuiApplication::styleHints()->startDragDistance(); }
  // A point of the window at the centre of one of its controls.
  QPoint centreOf(QWidget* w) const { return w->mapTo(window.get(), w->rect().center()); }

  // Presses the left button at a point of the window, moves the pointer in
  // steps with the button held, and releases it where it ended.
  void pressDrag(QPoint from, QPoint by) {
    QTest::mouseMove(handle, from);
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + by / 2);
    QTest::mouseMove(handle, from + by);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + by);
    QApplication::processEvents();
  }

  std::unique_ptr<MainWindow> window;
  QWindow* handle = nullptr;
};

// A point of the caption zone that no child covers, away from the caption
// buttons.
QPoint ownCaptionPoint(QWidget* window) {
  const QPoint p(300, 15);
  EXPECT_EQ(window->childAt(p), nullptr);
  return p;
}

TEST_F(FrameMouse, DoubleClickOnTheCaptionMaximizesAndRestores) {
  const QPoint p = ownCaptionPoint(window.get());
  QApplication::processEvents();
  ASSERT_FALSE(rec().needsRender);
  QTest::mouseDClick(handle, Qt::LeftButton, {}, p);
  QApplication::processEvents();
  EXPECT_TRUE(rec().maximized);
  EXPECT_EQ(rec().manualEdges, -1);  // the first click's press started no move
  // The window keeps its fixed size, and its frame is drawn again all the
  // same: the maximize button shows the restore picture.
  EXPECT_EQ(window->size(), QSize(737, 444));
  EXPECT_FALSE(rec().needsRender);
  QTest::mouseDClick(handle, Qt::LeftButton, {}, p);
  QApplication::processEvents();
  EXPECT_FALSE(rec().maximized);
}

// A double click on the maximize button is two clicks of it: maximized and
// restored again, with no third toggle from the caption's double click.
TEST_F(FrameMouse, DoubleClickOnTheMaximizeButtonIsTwoClicks) {
  const int b = findMaximizeButton(rec());
  ASSERT_GT(b, 0);
  const QPoint at = rec().buttons[static_cast<std::size_t>(b - 1)].hit.center().toPoint();
  ASSERT_EQ(hitCaptionButton(rec(), at), b);
  QTest::mouseMove(handle, at);
  QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_FALSE(rec().maximized);
  QTest::mouseClick(handle, Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_TRUE(rec().maximized);  // and a single click still toggles once
}

// Children that take no mouse of their own pass a double click on to the
// window; inside the caption zone it still leaves the window as it is.
TEST_F(FrameMouse, DoubleClickOnTheMemberCardChangesNothing) {
  const struct {
    const char* what;
    QPoint at;
  } cases[] = {
      {"name label", centreOf(window->透明标签_昵称)},
      {"last sign-in label", centreOf(window->透明标签_上次登录)},
      {"avatar", centreOf(window->图片框_头像)},
      {"empty part of the card", window->外形框_个人信息总->mapTo(window.get(), QPoint(100, 55))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.at.y(), rec().captionHeight);
    ASSERT_NE(window->childAt(c.at), nullptr);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, c.at);
    QApplication::processEvents();
    EXPECT_FALSE(rec().maximized);
  }
}

// A press and a drag on a child moves nothing, however far the pointer
// goes; a click on the avatar reaches its handler (the sign-in page).
TEST_F(FrameMouse, PressAndDragOnAChildMovesNothing) {
  ui::setCurrentPage(window->高级选择夹, kLoadPage);
  QApplication::processEvents();
  QWidget* page = window->pageList;
  const QPoint emptyPagePoint = page->mapTo(window.get(), QPoint(118, 280));
  ASSERT_EQ(window->childAt(emptyPagePoint), page);
  const QPoint start = window->pos();
  const struct {
    const char* what;
    QPoint at;
  } cases[] = {
      {"name label", centreOf(window->透明标签_昵称)},
      {"empty part of the card", window->外形框_个人信息总->mapTo(window.get(), QPoint(100, 55))},
      {"empty part of a page", emptyPagePoint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pressDrag(c.at, QPoint(3 * drag(), 0));
    EXPECT_EQ(rec().manualEdges, -1);
    EXPECT_EQ(window->pos(), start);
  }

  // Within the avatar, with the pointer moving a few pixels as a hand does.
  const QPoint avatar = centreOf(window->图片框_头像);
  pressDrag(avatar, QPoint(drag() + 2, 1));
  EXPECT_EQ(window->pos(), start);
  EXPECT_EQ(ui::currentPage(window->高级选择夹), kSignInPage);
}

// On the caption's own area a press alone starts nothing (it may be the
// first half of a double click); once the pointer has passed the drag
// distance with the button held the move starts. The offscreen platform
// refuses the system move, so the window follows the pointer by hand, from
// where the press was.
TEST_F(FrameMouse, PressDragOnTheCaptionMovesPastTheDragDistance) {
  const QPoint p = ownCaptionPoint(window.get());
  const QPoint start = window->pos();
  QTest::mousePress(handle, Qt::LeftButton, {}, p);
  QTest::mouseMove(handle, p + QPoint(drag() - 1, 0));
  EXPECT_EQ(rec().manualEdges, -1);
  EXPECT_EQ(window->pos(), start);
  // The window moves under the pointer: the pointer's next place in the
  // window is where it was pressed plus what it travelled since.
  const QPoint travel(drag() + 5, 4);
  QTest::mouseMove(handle, p + travel);
  EXPECT_EQ(rec().manualEdges, 0);
  EXPECT_EQ(window->pos(), start + travel);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, p);
  EXPECT_EQ(rec().manualEdges, -1);
  EXPECT_FALSE(rec().maximized);
}

}  // namespace

// The main menu, from the keyboard: F10 opens it under the caption buttons,
// Esc closes it again.
using FrameKeys = FrameMouse;
TEST_F(FrameKeys, F10OpensTheMainMenuUnderTheCaptionButtons) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QMenu* menu = window->菜单;
  ASSERT_FALSE(menu->isVisible());
  QTest::keyClick(window.get(), Qt::Key_F10);
  ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
  const QRect row = skinWindow()->captionButtonsRect(window.get());
  // Right under the buttons (moved left only as far as the screen needs).
  const QPoint under = window->mapToGlobal(row.bottomLeft() + QPoint(0, 1));
  EXPECT_EQ(menu->pos().y(), under.y());
  EXPECT_LE(menu->pos().x(), under.x());
  EXPECT_GT(menu->geometry().right(), under.x());
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_TRUE(test::waitUntil([&] { return !menu->isVisible(); }));
}
