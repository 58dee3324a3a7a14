// The main window dressed by the skin, as the program does it at start-up:
// frameless and rounded, caption buttons, status bar, fixed size. Saves
// pictures of the window in its states to the build tree for looking at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include "app/gui/window/main_window.h"
#include "skin/animation_clock.h"
#include "skin/setup.h"
#include "skin/skin_window.h"
#include "tests/support/dressed_window.h"
#include "tests/support/gui_events.h"
#include "web/text/gbk.h"

using namespace vidorra;
using namespace vidorra::skin;

namespace {

using test::outputDir;
using test::sendMouse;

// Fixture that finds the dressed main window's skin record once in SetUp; the geometries saved in
// beforeCreation let the tests check that dressing moved no control.
class Dressing : public test::DressedWindow {
 protected:
  void SetUp() override {
    DressedWindow::SetUp();
    // The record index that every skin call below takes; the first test expects 1 for the main
    // window.
    idx = skinWindow()->recordIndex(window.get());
  }
  // What the window's controls sit on before dressing.
  void beforeCreation() override {
    navBefore = window->图片框_导航->geometry();
    tabsBefore = window->高级选择夹->geometry();
    cardBefore = window->外形框_个人信息总->geometry();
  }
  // Looks the record up again by index on each call instead of keeping a reference.
  SkinRecord& rec() { return *skinWindow()->record(idx); }
  void save(const QImage& img, const QString& name) { DressedWindow::save(img, QStringLiteral("skin"), name); }

  QRect navBefore, tabsBefore, cardBefore;
  int idx = 0;
};

TEST_F(Dressing, TheMainWindowIsFramelessRoundedAndFixed) {
  ASSERT_EQ(idx, 1);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window->size(), QSize(737, 444));
  EXPECT_EQ(window->minimumSize(), QSize(737, 444));
  EXPECT_EQ(window->maximumSize(), QSize(737, 444));
  // The rounded mask cuts out the corner pixel but keeps (5, 5) and the centre, 737 / 2 = 368 by
  // 444 / 2 = 222.
  EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(window->mask().contains(QPoint(5, 5)));
  EXPECT_TRUE(window->mask().contains(QPoint(368, 222)));
  // The controls keep their places: the client area is the whole window.
  EXPECT_EQ(window->图片框_导航->geometry(), navBefore);
  EXPECT_EQ(window->高级选择夹->geometry(), tabsBefore);
  EXPECT_EQ(window->外形框_个人信息总->geometry(), cardBefore);
  EXPECT_LE(window->高级选择夹->geometry().bottom(), rec().statusRect.top());

  SkinWindow& skin = *skinWindow();
  EXPECT_EQ(skin.theme.highlight, rgb(81, 174, 81));
  EXPECT_EQ(skin.theme.layout, PictureLayout::FadeRight);
  EXPECT_FALSE(skin.theme.image.isNull());
  EXPECT_EQ(skin.theme.image.width(), 737);
  // The double-size image is built only on demand: themeImage(2.0) returns 2 × 737 = 1474 pixels
  // wide, while themeImage(1.0) returns the plain image.
  EXPECT_TRUE(skin.theme.image2x.isNull());  // decoded when a scale above 1 asks for it
  EXPECT_EQ(skin.themeImage(2.0).width(), 2 * 737);
  EXPECT_EQ(skin.themeImage(1.0).width(), 737);
  EXPECT_TRUE(skin.transparentControls);
  EXPECT_EQ(skin.controlOverlayAlpha, 0);
  EXPECT_FALSE(skin.applicationIcon.isNull());

  EXPECT_EQ(rec().captionHeight, 110);
  ASSERT_EQ(rec().buttons.size(), 4u);
  EXPECT_EQ(rec().buttons[0].kind, ButtonKind::MainMenu);
  for (const auto& b : rec().buttons) EXPECT_FALSE(b.image.isNull());
  ASSERT_EQ(rec().statusPartRects.size(), 3u);
  EXPECT_EQ(rec().statusPartRects[2].width(), 161);
  EXPECT_EQ(rec().statusParts[0].text, " 当前版本:V"_gbk + "1.2.1");
  EXPECT_EQ(rec().statusParts[1].text, "");
  // rfind with start position 0 can only match at 0, so this checks that the text begins with the
  // prefix.
  EXPECT_EQ(rec().statusParts[2].text.rfind("官方网站: "_gbk, 0), 0u);
  EXPECT_TRUE(rec().statusGlow);
  EXPECT_FALSE(rec().statusInverted);
  EXPECT_TRUE(rec().menuHandler != nullptr);
}

TEST_F(Dressing, TheMenuButtonPopsUpTheMenu) {
  ASSERT_EQ(rec().buttons[0].kind, ButtonKind::MainMenu);
  const QPoint menuButton = rec().buttons[0].hit.center().toPoint();
  sendMouse(window.get(), QEvent::MouseMove, menuButton);
  // A full press and release on the button's hit centre; processEvents then lets the popup become
  // visible before it is checked.
  sendMouse(window.get(), QEvent::MouseButtonPress, menuButton, Qt::LeftButton, Qt::LeftButton);
  sendMouse(window.get(), QEvent::MouseButtonRelease, menuButton, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
  EXPECT_TRUE(window->菜单->isVisible());
  window->菜单->hide();
}

TEST_F(Dressing, PicturesOfTheDressedWindow) {
  SkinWindow& skin = *skinWindow();
  // With the manual clock, only the fadeStep calls below move the glow, so every picture shows a
  // known step.
  AnimationClock::instance().setManual(true);
  save(shot(), QStringLiteral("normal"));
  const char* names[] = {"menu", "minimize", "maximize", "close"};
  // b is the 1-based button number that the caption calls take, so names and buttons are indexed
  // with b - 1.
  for (int b = 1; b <= 4; ++b) {
    const QPoint c = rec().buttons[b - 1].hit.center().toPoint();
    sendMouse(window.get(), QEvent::MouseMove, c);
    // Eight steps bring the fade-in to its last step, the fully lit look.
    for (int i = 0; i < 8; ++i) skin.fadeStep(idx);
    save(shot(), QStringLiteral("hot_%1").arg(names[b - 1]));
    // Draws the pressed look straight into the frame buffer; no click is sent, so no button action
    // runs.
    skin.paintCaptionButton(idx, b, nullptr, true);
    save(shot(), QStringLiteral("pressed_%1").arg(names[b - 1]));
    // A point off the button row but inside the window starts the fade-out. Nine steps are one
    // more than its eight, so it finishes and hotButton returns to 0.
    sendMouse(window.get(), QEvent::MouseMove, {300, 250});
    for (int i = 0; i < 9; ++i) skin.fadeStep(idx);
  }
  EXPECT_EQ(rec().hotButton, 0);
  // The frame buffer alone at scale factors 1.5 and 2.
  for (qreal scale : {1.5, 2.0}) {
    rec().deviceScale = scale;
    skin.renderFrame(idx, false);
    // At scale 1.5 the width is ceil(737 × 1.5) = ceil(1105.5) = 1106.
    EXPECT_EQ(rec().frame.width(), static_cast<int>(std::ceil(737 * scale)));
    save(rec().frame, QStringLiteral("frame_x%1").arg(scale));
  }
  // Puts deviceScale back to 0 and renders again, so the frame no longer holds the scaled buffer.
  rec().deviceScale = 0;
  skin.renderFrame(idx, false);
}

}  // namespace
