// The program's skin set-up: the places the program's start-up, window
// creation and shutdown give to the skin engine.
#pragma once

#include <functional>
#include <string>

class QTabWidget;
class QWidget;

namespace vidorra::skin {

class NavBar;

// What the dressing of the main window works with.
struct MainWindowParts {
  QWidget* window = nullptr;          // the main window
  QWidget* navigationHost = nullptr;  // picture box that hosts the navigation bar
  QTabWidget* pages = nullptr;        // the main tab control
  std::function<void()> menuHandler;  // pops up the main menu at the pointer
  std::string version;                // program version (GBK)
  std::string makerWebAddress;        // maker's web site (GBK)
};

// Start-up step 2: creates the skin engine's program-wide objects.
void createSkinObjects();
// Start-up step 4: starts the imaging side, loads the program icon, sets
// the engine's defaults.
void startSkin();
// Window creation step 2: dresses the main window.
void dressMainWindow(const MainWindowParts& parts);
// Shutdown step 2: releases the skin engine's objects.
void releaseSkin();
// The program's navigation bar (null outside the skin's lifetime).
NavBar* navigationBar();

}  // namespace vidorra::skin
