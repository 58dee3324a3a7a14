// The dressed main window against the demo sites, active, with a recorder
// for its message boxes: the set-up of the window tests that load from the
// catalogue. Everything is released again after each test.
#pragma once

#include <QMenu>
#include <QTest>

#include <memory>

#include "app/core/program_state.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "skin/setup.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/dressed_window.h"
#include "tests/support/message_boxes.h"
#include "web/config/settings.h"

namespace vidorra::test {

class DressedDemoWindow : public DemoCatalogueSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sites->running()) << sites->error;
    setSettings(sites->settings);
    releaseProgramState();
    boxes = std::make_unique<MessageBoxRecorder>();
    w = makeDressedWindow();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  }
  void TearDown() override {
    // A menu a test left open goes with its window.
    if (w)
      for (QMenu* m : w->findChildren<QMenu*>()) m->hide();
    w.reset();
    skin::releaseSkin();
    boxes.reset();
    releaseProgramState();
    setSettings(sites->settings);
  }

  // The catalogue's page of the window, on its list (0) or detail (1) tab.
  void showCatalogue(int tab) {
    ui::setCurrentPage(w->高级选择夹, 1);
    ui::setCurrentPage(w->高级选择夹1, tab);
  }

  std::unique_ptr<MessageBoxRecorder> boxes;
  std::unique_ptr<MainWindow> w;
};

}  // namespace vidorra::test
