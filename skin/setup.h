// Setting the skin up: the engine's program-wide objects, its stored art,
// and dressing a window (theme, frame, status texts, navigation bar) from
// one value that says how. Which window gets which dressing is the
// program's (app/gui/window/window_dressing.*).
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

// How a window is dressed, as one value: the program fills it in for its
// main window, the benchmarks dress their windows with the same.
struct WindowDressing {
  // Theme from a stored background picture (its average colour becomes
  // the theme colour, the picture fades into it).
  const char* background = "background.jpg";
  const char* background2x = "background@2x.jpg";
  Colour highlight = kDefaultHighlight;
  PictureLayout themeLayout = PictureLayout::FadeRight;
  // Control skinning: the white layer's alpha over see-through controls.
  int overlayAlpha = 0;
  AttachOptions frame;
  // Status parts 1 and 3: the version and the web site after these.
  std::string versionPrefix;
  std::string webAddressPrefix;
  StatusStyle statusStyle;
  // The window keeps this size; an invalid size leaves it resizable.
  QSize fixedSize;
  // The navigation bar's items, in tab mode, icon above the text.
  int itemWidth = 0, itemHeight = 0;
  struct Item {
    const char* icon;
    std::string text;  // GBK
  };
  std::vector<Item> items;
  NavTextStyle itemText;
};

// The stored art of the skin: the program icon (resource 129, else the one
// named DEFAULT_ICON) and the caption-button pictures.
void loadSkinArt(SkinWindow& skin);
// Dresses a window's frame: theme, control skinning, frame, status texts
// and style, size.
void dressFrame(SkinWindow& skin, QWidget* window, const WindowDressing& d, const std::string& version,
                const std::string& webAddress);
// Sets the navigation bar up on its host with the dressing's items (the
// first selected).
void dressNavigationBar(NavBar& bar, QWidget* host, const WindowDressing& d);

// What dressing a window works with.
struct WindowParts {
  QWidget* window = nullptr;          // the window
  QWidget* navigationHost = nullptr;  // picture box that hosts the navigation bar
  QTabWidget* pages = nullptr;        // the main tab control
  std::function<void()> menuHandler;  // pops up the main menu at the pointer
  std::string version;                // program version (GBK)
  std::string makerWebAddress;        // maker's web site (GBK)
};

// Creates the skin engine's program-wide objects: the skin's first call at
// start-up, before the program's shutdown routine is set up.
void createSkinObjects();
// Starts the imaging side, loads the program icon and sets the engine's
// defaults: after createSkinObjects, before the first window is dressed.
void startSkin();
// Dresses a window: its frame, and the navigation bar on its host, each
// item selecting its page of the tab control.
void dressWindow(const WindowParts& parts, const WindowDressing& dressing);
// Releases the skin engine's objects: in the program's shutdown routine,
// after the program-wide state is released.
void releaseSkin();
// The navigation bar of the program-wide objects (null outside the skin's
// lifetime).
NavBar* navigationBar();

}  // namespace vidorra::skin
