// The main window as the program dresses it at start-up, for the skin's
// window tests: the skin objects made and started, the window created (and
// so dressed) and shown; everything released again after the test. The
// animation clock is back on the wall clock after every test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "app/core/texts.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/window/main_window.h"
#include "app/gui/window/window_dressing.h"
#include "skin/animation_clock.h"
#include "skin/setup.h"
#include "tests/support/gui_events.h"
#include "web/config/settings.h"

namespace vidorra::test {

// Every page a person can see, by the outer and inner tab pages that show
// it, with a short name for pictures and traces.
struct ShownPage {
  int page, inner;
  const char* name;
};
inline constexpr ShownPage kEveryPage[] = {{0, 0, "home"},    {1, 0, "list"},    {1, 1, "detail"},
                                           {2, 0, "suggest"}, {3, 0, "upgrade"}, {4, 0, "signin"}};

// Makes the skin objects and the main window and dresses it as its
// creation handler does, without the rest of creation (no fetch, no
// background task), and shows it. The caller releases the skin
// (skin::releaseSkin) after the window.
inline std::unique_ptr<MainWindow> makeDressedWindow() {
  skin::createSkinObjects();
  skin::startSkin();
  auto w = makeMainWindow();
  dressMainWindow(*w, [] {});
  w->show();
  return w;
}

class DressedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    skin::createSkinObjects();
    skin::startSkin();
    window = makeMainWindow();
    beforeCreation();
    window->created();
    QApplication::processEvents();
  }
  void TearDown() override {
    skin::AnimationClock::instance().setManual(false);
    window.reset();
    skin::releaseSkin();
  }
  // Runs between making the window and its creation handler.
  virtual void beforeCreation() {}

  // The window as the screen shows it: the frame buffer with the child
  // controls over it, cut to the window's rounded shape.
  QImage shot() { return widgetPicture(window.get(), true); }
  // Saves a picture into the test output folder as prefix_name.png.
  void save(const QImage& img, const QString& prefix, const QString& name) {
    EXPECT_TRUE(img.save(outputDir() + "/" + prefix + "_" + name + ".png")) << name.toStdString();
  }

  std::unique_ptr<MainWindow> window;
};

}  // namespace vidorra::test
