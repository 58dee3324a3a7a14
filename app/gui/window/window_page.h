// A page of the main window as the window sees it. The window keeps its
// pages in the order they were added and knows them only through this
// interface: each page installs its own handlers on the window's controls,
// starts its own work after the configuration fetch and keeps its own
// state for as long as the window lives. Which pages there are is decided
// where the window is made (app/gui/shell/make_main_window.h), never here.
#pragma once

namespace vidorra {
class MainWindow;

class WindowPage {
 public:
  virtual ~WindowPage() = default;

  // Connects the page's handlers to the window's controls. Called once,
  // when the page is added, before the window is dressed.
  virtual void install(MainWindow& w) = 0;

  // Starts what the page runs once the configuration page has been
  // fetched (background tasks). Nothing by default.
  virtual void startAfterConfiguration(MainWindow& w) { (void)w; }

  // The window is about to go (its destructor runs, closed or not): the
  // page starts no more background work from now on. The window then
  // waits for the tasks that run. Nothing by default.
  virtual void windowGoing(MainWindow& w) { (void)w; }
};

}  // namespace vidorra
