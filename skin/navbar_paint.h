// Painters of the navigation bar. Each is a pure function of a painter, an
// item's rectangle (in the bar's logical pixels) and what the item looks
// like; NavBar gathers that from its items and its state. What lies behind
// the bar is already in the painter's target when a painter starts.
#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

#include "skin/draw.h"
#include "skin/metrics.h"

class QPainter;

namespace vidorra::skin {

// Where an item's icon lies against its text.
enum class NavItemStyle { IconAbove = 0, IconLeft = 1 };
// The bar's items run from left to right or from top to bottom.
enum class NavOrientation { Horizontal = 0, Vertical = 1 };

// How an item is lit: selected, pressed, or under the hover glow of an
// alpha (0: not lit); highlight shows the close box's divider.
struct NavItemLook {
  NavItemStyle style = NavItemStyle::IconAbove;
  bool selected = false;
  bool highlight = false;
  bool pressed = false;
  int alpha = 0;
  bool hasCloseBox = false;
  int closeOffset = 0;  // x of the close box inside the item
};
// The item's shapes: the gloss of the hover or the selected and pressed
// looks, its outlines and the close box's divider.
void paintNavItemShapes(QPainter& g, const QRectF& item, const NavItemLook& look);

// The text of the items: with a halo, with a soft glow, or plain in
// plainColour.
struct NavTextLook {
  QString fontName = kSkinFontName;
  int fontSize = 13;
  bool halo = false;
  bool glow = false;
  Colour textColour = 0;
  Colour haloColour = 0xFFFFFF;
  Colour plainColour = 0;
};
// What an item shows: its icon and label placed by its style, and the
// close box.
struct NavItemContent {
  const Picture* icon = nullptr;
  QString label;
  NavItemStyle style = NavItemStyle::IconAbove;
  bool hasCloseBox = false;
  int closeOffset = 0;
  int closeWidth = 0;
  const Picture* closeBox = nullptr;
};
void paintNavItemContent(QPainter& g, const QRectF& item, const NavItemContent& c, const NavTextLook& text);

// The two-line separator after an item, across a bar whose items are
// itemSize large.
void paintNavSeparator(QPainter& g, const QRectF& item, NavOrientation orientation, QSize itemSize);

}  // namespace vidorra::skin
