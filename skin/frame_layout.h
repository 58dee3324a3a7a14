// Layout and hit testing of the skinned window frame: where the caption
// buttons, the caption text and the status parts lie in a window of a
// given size, which button or edge zone a point is on. Pure functions of a
// record (and the window's size); nothing here draws.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

#include "skin/skin_record.h"

namespace vidorra::skin {

// Edge zone of a point for dragging and resizing: the edge code (1 left,
// 2 right, 3 top, 4 top left, 5 top right, 6 bottom, 7 bottom left,
// 8 bottom right; 0 none), the edges a resize moves and the cursor shown.
struct Zone {
  int code = 0;
  Qt::Edges edges;
  Qt::CursorShape cursor = Qt::ArrowCursor;
};
Zone zoneAt(QPoint p, QSize client, int margin);

// Width of a caption-button row: the buttons, a gap between each two and
// 3 more.
int buttonRowWidth(const std::vector<CaptionButton>& buttons);
// Places the caption-button row at the window's top right, the buttons'
// hit rectangles in it, and their tooltips.
void layoutCaptionButtons(SkinRecord& r);
// The rectangle a caption button is drawn in.
QRectF buttonDrawRect(const SkinRecord& r, const CaptionButton& b);
// The caption button under a point (1-based), 0 if none.
int hitCaptionButton(const SkinRecord& r, QPoint p);
// The maximize button (1-based), 0 if none.
int findMaximizeButton(const SkinRecord& r);
// The point lies on the caption-button row; the wide test also takes the
// two pixels left of it, where a button's glow reaches.
bool inButtonRow(const SkinRecord& r, QPoint p);
bool inWideButtonRow(const SkinRecord& r, QPoint p);

// The caption's text rectangle, and the area the icon and text take.
QRectF captionTextRect(const SkinRecord& r, int windowWidth, int margin);
QRectF captionArea(const SkinRecord& r, int windowWidth, int margin);

// The status bar's rectangle and its parts' rectangles in a window of a
// size (no-op without a status bar).
void layoutStatusBar(SkinRecord& r, QSize window, int margin);

// Geometry of the page windows below the bar: x 2, from their top down to
// the status bar, window width - 4 wide.
QRect pageGeometry(QSize window, int top, int statusHeight);

}  // namespace vidorra::skin
