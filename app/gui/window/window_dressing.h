// How the program's main window is dressed by the skin engine: its
// background, frame, status texts, size and navigation items.
#pragma once

#include <QSize>

#include <functional>

#include "skin/setup.h"

namespace vidorra {

class MainWindow;

// The main window's fixed size.
inline constexpr QSize kMainWindowSize{737, 444};

// The main window's dressing, as one value (the benchmarks dress their
// windows with it too).
const skin::WindowDressing& mainWindowDressing();

// Dresses the main window: frame, status texts and the navigation bar over
// its caption zone, whose items select the pages; the menu button runs
// `menuHandler`.
void dressMainWindow(MainWindow& window, std::function<void()> menuHandler);

}  // namespace vidorra
