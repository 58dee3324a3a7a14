// The service site's two pages of the main window as one window page: the
// plug-in list and the suggestion form. They keep no state of their own
// beyond their controls.
#pragma once

#include "app/gui/window/window_page.h"

namespace vidorra {

class ServicePage : public WindowPage {
 public:
  // The plug-in list's and the suggestion form's handlers, and the
  // suggestion page's decoration.
  void install(MainWindow& w) override;
  // The animation set-up task (suggestion_page.h).
  void startAfterConfiguration(MainWindow& w) override;
};

}  // namespace vidorra
