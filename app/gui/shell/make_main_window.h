// Where the main window is put together: the window with its pages, in
// the order the program has always had them. The program and the tests
// both make their windows here, so a test's window is the program's.
#pragma once

#include <memory>

#include "app/gui/window/main_window.h"

namespace vidorra {

// The main window with its four pages added: catalogue, service, member
// and desktop (in that order: their handlers are installed, and their work
// after the configuration fetch is started, in it). Not yet created: the caller
// runs created() when the program would.
std::unique_ptr<MainWindow> makeMainWindow();

}  // namespace vidorra
