// The program's skin set-up: the places the program's start-up, window
// creation and shutdown give to the skin engine.
#pragma once

#include <QSize>

#include <functional>
#include <string>
#include <vector>

#include "skin/navbar.h"
#include "skin/skin_window.h"

class QTabWidget;
class QWidget;

namespace vidorra::skin {

// How the main window is dressed, as one value: the set-up applies it, and
// the benchmarks dress their window with the same.
struct MainWindowDressing {
  // Theme from the stored background picture (its average colour becomes
  // the theme colour, the picture fades into it).
  const char* background = "background.jpg";
  const char* background2x = "background@2x.jpg";
  Colour highlight = rgb(81, 174, 81);
  int themeLayout = 0;
  // Control skinning with see-through controls and no white layer.
  int overlayAlpha = 0;
  // The frame: a 110-pixel caption zone with the main-menu button and a
  // 25-pixel status bar of three parts.
  AttachOptions frame;
  // Status parts 1 and 3: the version and the web site after these.
  std::string versionPrefix;
  std::string webAddressPrefix;
  // Status texts with the soft glow.
  StatusStyle statusStyle;
  // The main window keeps its size.
  QSize fixedSize{737, 444};
  // The navigation bar: 85 x 65 items in tab mode, icon above the text.
  int itemWidth = 85, itemHeight = 65;
  struct Item {
    const char* icon;
    std::string text;  // GBK
  };
  std::vector<Item> items;
  NavTextStyle itemText;
};
const MainWindowDressing& mainWindowDressing();

// The stored art of the skin: the program icon (resource 129, else the one
// named DEFAULT_ICON) and the caption-button pictures.
void loadSkinArt(SkinWindow& skin);
// Dresses a window's frame: theme, control skinning, frame, status texts
// and style, size.
void dressFrame(SkinWindow& skin, QWidget* window, const MainWindowDressing& d, const std::string& version,
                const std::string& webAddress);
// Sets the navigation bar up on its host with the dressing's items (the
// first selected).
void dressNavigationBar(NavBar& bar, QWidget* host, const MainWindowDressing& d);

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
