/*
 * Computes where the frame's edge zones, caption-button row, caption text, status parts and pages
 * lie for a window size, and which of them a point falls on. layoutCaptionButtons stores the hit
 * rectangles that hitCaptionButton reads, so it must run before the hit tests. Buttons are
 * numbered from 1 throughout, matching the tooltip ids.
 */
#include "skin/frame_layout.h"

#include <algorithm>

#include "skin/metrics.h"

namespace vidorra::skin {

// Straight edges are tested first, each leaving out the corner spans; the corners are c-by-c
// squares. With m 4, c 8 and H 200, the point (2, 100) gives the left edge (1) and (2, 5) the
// top-left corner (4).
Zone zoneAt(QPoint p, QSize client, int m) {
  const int x = p.x(), y = p.y(), W = client.width(), H = client.height();
  const int c = kCornerZone;
  if (x <= m && y >= c + 1 && y < H - c) return {1, Qt::LeftEdge, Qt::SizeHorCursor};
  if (x >= W - m && y >= c + 1 && y < H - c) return {2, Qt::RightEdge, Qt::SizeHorCursor};
  if (y <= m && x >= c + 1 && x < W - c) return {3, Qt::TopEdge, Qt::SizeVerCursor};
  if (y >= H - m && x >= c + 1 && x < W - c) return {6, Qt::BottomEdge, Qt::SizeVerCursor};
  if (x <= c && y <= c) return {4, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor};
  if (x >= W - c && y <= c) return {5, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor};
  if (x <= c && y >= H - c) return {7, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor};
  if (x >= W - c && y >= H - c) return {8, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor};
  return {};
}

int buttonRowWidth(const std::vector<CaptionButton>& buttons) {
  int sum = 0;
  for (const auto& b : buttons) sum += b.width;
  // Widths 26, 26 and 43 give 95 + 2 gaps + 3 = 100; an empty row gives 2.
  return sum + static_cast<int>(buttons.size()) - 1 + 3;
}

void layoutCaptionButtons(SkinRecord& r) {
  if (!r.window) return;
  // Uses r.rowWidth as already set. The hit rectangles step by the fixed pitch, not by each
  // button's own width.
  r.rowX = r.window->width() - r.rowWidth + 1;
  r.rowY = 0;
  r.rowHeight = kButtonRowHeight;
  for (int i = 0; i < static_cast<int>(r.buttons.size()); ++i) {
    CaptionButton& b = r.buttons[i];
    b.hit = QRectF(r.rowX + 2 + kCaptionButtonPitch * i, r.rowY + 1,
                   b.kind == ButtonKind::Close ? kCloseButtonHitWidth : kCaptionButtonWidth, kCaptionButtonHeight);
    r.tooltips.newToolRect(i + 1, b.hit.toRect());
    r.tooltips.updateToolText(i + 1, b.tooltip);
  }
}

QRectF buttonDrawRect(const SkinRecord& r, const CaptionButton& b) {
  return QRectF(b.hit.x() - 1, r.rowY + 1, b.width, b.height);
}

int hitCaptionButton(const SkinRecord& r, QPoint p) {
  const int x = p.x(), y = p.y();
  // There is no right bound, as the row ends at the window's right edge. A point on a hit
  // rectangle's own edge counts as outside it.
  if (!(x >= r.rowX && y >= r.rowY && y <= r.rowY + r.rowHeight)) return 0;
  for (int i = 0; i < static_cast<int>(r.buttons.size()); ++i) {
    const QRectF& h = r.buttons[i].hit;
    if (x > h.left() && x < h.left() + h.width() && y > h.top() && y < h.top() + h.height()) return i + 1;
  }
  return 0;
}

int findMaximizeButton(const SkinRecord& r) {
  for (int i = 0; i < static_cast<int>(r.buttons.size()); ++i)
    if (r.buttons[i].kind == ButtonKind::Maximize) return i + 1;
  return 0;
}

bool inWideButtonRow(const SkinRecord& r, QPoint p) {
  return p.x() >= r.rowX - 2 && p.x() <= r.rowX + r.rowWidth && p.y() >= 0 && p.y() <= r.rowHeight;
}

bool inButtonRow(const SkinRecord& r, QPoint p) {
  return p.x() >= r.rowX && p.x() <= r.rowX + r.rowWidth && p.y() >= r.rowY && p.y() <= r.rowY + r.rowHeight;
}

QRectF captionTextRect(const SkinRecord& r, int windowWidth, int m) {
  return QRectF(m + 26, m + 5, windowWidth - r.rowWidth - 10 - 2 * m, 32);
}

QRectF captionArea(const SkinRecord& r, int windowWidth, int m) {
  const QRectF text = captionTextRect(r, windowWidth, m);
  return QRectF(m + 6, m + 2, text.right() - (m + 6), 36);
}

void layoutStatusBar(SkinRecord& r, QSize window, int m) {
  if (r.statusHeight <= 0) return;
  const int W = window.width(), H = window.height(), h = r.statusHeight;
  r.statusRect = QRect(m, H - m - h - 1, W - 2 * m, h);
  r.statusPartRects.clear();
  int x = m;
  for (const auto& p : r.statusParts) {
    // A width of -1 takes what is left up to W - m. With W 400, m 4 and parts 100 and -1, the
    // second part spans x 104 to 396.
    const int w = p.width == -1 ? std::max(0, W - m - x) : std::max(0, p.width);
    r.statusPartRects.emplace_back(x, r.statusRect.y(), w, h);
    x += w;
  }
}

QRect pageGeometry(QSize window, int top, int statusHeight) {
  return QRect(2, top, std::max(0, window.width() - 4), std::max(0, window.height() - top - statusHeight - 2));
}

}  // namespace vidorra::skin
