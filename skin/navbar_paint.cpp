#include "skin/navbar_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "skin/metrics.h"

namespace vidorra::skin {
namespace {

constexpr int kCornerRadius = 5;

QColor white(int alpha) { return QColor(255, 255, 255, std::clamp(alpha, 0, 255)); }
QColor black(int alpha) { return QColor(0, 0, 0, std::clamp(alpha, 0, 255)); }

// The two item outlines: the outer rounded rectangle in black, the inner
// one in white. 1-pixel pens on pixel centres.
void outlines(QPainter& g, const QRectF& r, int blackAlpha, int whiteAlpha) {
  g.save();
  g.translate(0.5, 0.5);
  g.setBrush(Qt::NoBrush);
  g.setPen(QPen(black(blackAlpha), 1));
  g.drawPath(roundedRect(r.x(), r.y(), r.width() - 1, r.height() - 1, kCornerRadius));
  g.setPen(QPen(white(whiteAlpha), 1));
  g.drawPath(roundedRect(r.x() + 1, r.y() + 1, r.width() - 3, r.height() - 3, kCornerRadius));
  g.restore();
}

// The label in its rectangle: centred under the icon (IconAbove) or beside
// it.
void drawItemText(QPainter& g, const QString& text, const QRectF& rect, NavItemStyle style, const NavTextLook& t) {
  const QFont font = makeFont(t.fontName, t.fontSize, 0);
  if (t.halo) {
    drawHaloText(g, text, font, rect, argb(t.textColour), argb(t.haloColour, kHaloAlpha), {1, 0});
  } else if (t.glow) {
    // The glow is laid out from the rectangle's top-left: centre the text's
    // own box in the rectangle.
    const QFontMetricsF fm(font);
    const QSizeF size(std::min(rect.width(), fm.horizontalAdvance(text) + 4), std::min(rect.height(), fm.height() + 2));
    QRectF box(QPointF(0, 0), size);
    box.moveCenter(rect.center());
    if (style == NavItemStyle::IconAbove) box.moveTop(rect.top());
    drawSoftGlowText(g, text, font, box, argb(t.textColour), argb(t.haloColour));
  } else {
    drawString(g, text, font, argb(t.plainColour), rect,
               style == NavItemStyle::IconAbove ? StringFormat{1, 0} : StringFormat{0, 1});
  }
}

}  // namespace

void paintNavItemShapes(QPainter& g, const QRectF& r, const NavItemLook& it) {
  const bool highlight = it.highlight, pressed = it.pressed;
  const int alpha = it.alpha;
  const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
  // The close box's divider, while the item is lit.
  if (it.hasCloseBox && (highlight || pressed || it.selected)) {
    const QRectF dark(x + it.closeOffset, y + 0.1 * h, 1, 0.8 * h);
    const QRectF light = dark.translated(1, 0);
    g.fillRect(dark, verticalGradient(dark, black(100), black(10)));
    g.fillRect(light, verticalGradient(light, white(100), white(10)));
  }
  if (!it.selected && !pressed) {
    // Normal and hover: a gloss whose strength is the fade alpha; at 0
    // nothing shows.
    const int a = std::clamp(alpha, 0, 255);
    if (a == 0) return;
    if (it.style == NavItemStyle::IconLeft) {
      const QRectF body(x + 1, y + 1, w - 3, h - 3);
      g.fillPath(roundedRect(body, kCornerRadius), verticalGradient(body, white(a), white(a / 10)));
    } else {
      const QRectF top(x + 1, y + 1, w - 3, (h - 2) / 2);
      g.fillPath(roundedTop(top.x(), top.y(), top.width(), top.height(), kCornerRadius),
                 verticalGradient(top, white(a), white(a / 20)));
      // A glow rising from the bottom edge: the upper half of an ellipse,
      // brightest at the middle of the bottom edge.
      const QRectF oval(x + 1, y + 0.65 * h, w - 3, 0.65 * h);
      QPainterPath glow;
      glow.moveTo(oval.left(), oval.center().y());
      glow.arcTo(oval, 180, -180);
      glow.closeSubpath();
      QRadialGradient grad(QPointF(0, 0), 1);
      grad.setColorAt(0, white(a));
      grad.setColorAt(1, white(0));
      QBrush brush(grad);
      brush.setTransform(QTransform::fromTranslate(x + w / 2, y + h).scale(oval.width() / 2, y + h - oval.top()));
      g.fillPath(glow, brush);
    }
    outlines(g, r, a, a);
    return;
  }
  outlines(g, r, 120, 150);
  const qreal fillHeight = pressed ? h - 2 : std::floor(h / 2);
  const QRectF fill(x + 1, y + 1, w - 3, fillHeight);
  const QPainterPath shape = roundedTop(fill.x(), fill.y(), fill.width(), fill.height(), kCornerRadius);
  g.fillPath(shape,
             pressed ? verticalGradient(fill, white(0), white(100)) : verticalGradient(fill, white(100), white(0)));
}

void paintNavItemContent(QPainter& g, const QRectF& r, const NavItemContent& it, const NavTextLook& t) {
  const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
  const qreal c = it.hasCloseBox ? it.closeWidth : 0;
  QRectF iconRect;
  QRectF textRect;
  if (!it.label.isEmpty() && it.style == NavItemStyle::IconAbove) {
    const qreal v = std::min((h - t.fontSize) * 0.8, w - c - 4);
    const qreal top = std::floor(0.05 * h);
    iconRect = QRectF(x + (w - v - c) / 2, y + top, v, v);
    textRect = QRectF(x, y + v + top + 3, w - c, h - v);
  } else if (!it.label.isEmpty()) {
    const qreal v = 0.8 * h;
    iconRect = QRectF(x + 3, y + (h - v) / 2, v, v);
    textRect = QRectF(x + v + 5, y + 2, w - c - v - 7, h - 2);
  } else {
    const qreal v = 0.7 * (w - c);
    iconRect = QRectF(x + (w - c - v) / 2, y + (h - v) / 2, v, v);
  }
  if (it.icon && !it.icon->isNull() && iconRect.width() > 0) {
    // Scaled once with area sampling: the icons are much larger than the
    // cell, and a plain smooth transform would alias.
    const qreal dpr = g.device()->devicePixelRatioF();
    const QSize px(std::max(1, qRound(iconRect.width() * dpr)), std::max(1, qRound(iconRect.height() * dpr)));
    QImage scaled = it.icon->image().scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    g.drawImage(iconRect, scaled);
  }
  if (!it.label.isEmpty() && textRect.width() > 0) {
    // A halo text beside the icon is placed as under one: centred, aligned
    // to the top; a glow text beside it is centred both ways.
    const bool beside = it.style == NavItemStyle::IconLeft && !t.halo;
    drawItemText(g, it.label, textRect, beside ? NavItemStyle::IconLeft : NavItemStyle::IconAbove, t);
  }
  if (it.hasCloseBox && it.closeBox && !it.closeBox->isNull())
    it.closeBox->draw(g, QPointF(x + it.closeOffset, y + (h - 5) / 2));
}

void paintNavSeparator(QPainter& g, const QRectF& r, NavOrientation orientation, QSize itemSize) {
  g.save();
  g.setRenderHint(QPainter::Antialiasing, false);
  for (int k = 0; k < 2; ++k) {
    g.setPen(QPen(k == 0 ? black(60) : white(150), 1));
    if (orientation == NavOrientation::Horizontal) {
      const qreal x = r.x() + r.width() + 2 + k;
      g.drawLine(QPointF(x, 4), QPointF(x, itemSize.height() - 4));
    } else {
      const qreal y = r.y() + r.height() + 2 + k;
      g.drawLine(QPointF(4, y), QPointF(itemSize.width() - 4, y));
    }
  }
  g.restore();
}

}  // namespace vidorra::skin
