/*
 * Paints the skinned frame's parts onto a QPainter: the rounded background with its picture and
 * caption gloss, the two-line border, caption text, caption buttons in pressed, glowing and plain
 * states with their separators, and status parts. It also derives a sampled average colour from a
 * picture, and a copy of a picture faded into a colour at one side and the bottom.
 */
#include "skin/frame_paint.h"

#include <QDateTime>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <random>

#include "skin/metrics.h"

namespace vidorra::skin {

void paintFrameBackground(QPainter& g, QSize window, const FrameBackground& b) {
  const int W = window.width(), H = window.height();
  g.save();
  // Source mode replaces the old pixels with transparency instead of blending over them. The
  // rounded clip then keeps the corners outside the radius-4 shape transparent for the fill, the
  // picture and the gloss, and restore() undoes both the clip and the mode.
  g.setCompositionMode(QPainter::CompositionMode_Source);
  g.fillRect(QRect(0, 0, W, H), Qt::transparent);
  g.setCompositionMode(QPainter::CompositionMode_SourceOver);
  g.setClipPath(roundedRect(0, 0, W, H, 4));
  g.fillRect(QRect(0, 0, W, H), argb(b.fill));
  if (b.picture && !b.picture->isNull()) {
    const Picture& pic = *b.picture;
    const QSizeF ps = b.pictureSize;
    switch (b.layout) {
      // FadeLeft places the picture at its natural size against the right edge, Centred places it
      // in the middle and the default at the top left; only Stretched ignores pictureSize.
      case PictureLayout::FadeLeft: pic.draw(g, QRectF(QPointF(W - ps.width(), 0), ps)); break;
      case PictureLayout::Centred: pic.draw(g, QRectF(QPointF((W - ps.width()) / 2, (H - ps.height()) / 2), ps)); break;
      case PictureLayout::Stretched: pic.draw(g, QRectF(0, 0, W, H)); break;
      default: pic.draw(g, QRectF(QPointF(0, 0), ps)); break;
    }
  }
  if (b.captionGloss) {
    const QRectF cap(0, 0, W, b.captionHeight);
    g.fillRect(cap, verticalGradient(cap, QColor(255, 255, 255, 150), QColor(255, 255, 255, 0)));
  }
  g.restore();
}

void paintFrameBorder(QPainter& g, QSize window) {
  // The dark outer line and the light inner one, each one logical pixel
  // wide, are laid on whole device pixels: n of them per line (the scale
  // rounded), the outer line on the window's outermost n. At a fractional
  // scale a logical line would straddle two device pixels and smear into
  // half tones; at scales 1 and 2 this is exactly the logical drawing.
  const qreal dpr = g.device()->devicePixelRatioF();
  const qreal W = std::round(window.width() * dpr), H = std::round(window.height() * dpr);
  const qreal n = std::max<qreal>(1, std::round(dpr));
  g.save();
  // At scale 1.5 on a 100 by 80 window, W is 150, H is 120 and n is 2. The outer pen, centred at
  // 1, covers device pixels 0 to 2, and the inner one, centred at 3, covers 2 to 4. resetTransform
  // drops any transform the caller set, so these are true device pixels.
  g.resetTransform();
  g.scale(1 / dpr, 1 / dpr);  // device pixels
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(Qt::NoBrush);
  g.setPen(QPen(QColor(0, 0, 0, 180), n));
  g.drawPath(roundedRect(n / 2, n / 2, W - n, H - n, 7 * dpr));
  g.setPen(QPen(QColor(255, 255, 255, 180), n));
  g.drawPath(roundedRect(1.5 * n, 1.5 * n, W - 3 * n, H - 3 * n, 6 * dpr));
  g.restore();
}

void paintCaptionText(QPainter& g, const QIcon& icon, int margin, const QString& text, const QFont& font,
                      Colour textColour, Colour haloColour, const QRectF& textRect) {
  g.save();
  if (!icon.isNull()) icon.paint(&g, QRect(margin + 6, margin + 2, 17, 17));
  drawHaloText(g, text, font, textRect, argb(textColour, 255), argb(haloColour, kHaloAlpha));
  g.restore();
}

namespace {

// The glow's shape: rounded at the top-right for the close button (the
// window's corner), slightly rounded at the top for the others.
QPainterPath glowShape(const QRectF& d, bool close) {
  return close ? roundedTopRight(d.x(), d.y(), d.width(), d.height(), 5)
               : roundedTop(d.x(), d.y(), d.width(), d.height(), 1);
}

}  // namespace

void paintCaptionButtonGlow(QPainter& g, const QRectF& d, bool close, Colour highlight, int a) {
  // An alpha of 0, the end of a fade-out, draws nothing. With an alpha of 100 the layers are a
  // shadow at 20, the colour (red for close) at 100, and a sheen over the top 80 % at 80.
  a = std::clamp(a, 0, kCaptionFade.topAlpha);
  if (a == 0) return;
  const QPainterPath shape = glowShape(d, close);
  const QColor clear(255, 255, 255, 0);
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.fillPath(shape, verticalGradient(d, QColor(0, 0, 0, a / 5), clear));
  g.fillPath(shape, verticalGradient(d, close ? QColor(255, 0, 0, a) : argb(highlight, a), clear));
  const QRectF top(d.x(), d.y(), d.width() - 1, d.height() * 0.8);
  const QPainterPath sheen = glowShape(top, close);
  const QLinearGradient grad = verticalGradient(top, QColor(255, 255, 255, static_cast<int>(0.8 * a)), clear);
  g.fillPath(sheen, grad);
  g.translate(0.5, 0.5);
  g.strokePath(sheen, gradientPen(grad, 1));
  g.restore();
}

void paintCaptionButtonFace(QPainter& g, const QRectF& d, bool close, bool pressed, int glowAlpha, Colour highlight,
                            const Picture& picture) {
  // A pressed button shows only the pressed fill and a picture one pixel narrower; glowAlpha and
  // highlight are not used then.
  if (pressed) {
    QPainterPath shape;
    if (close) shape = roundedTopRight(d.x(), d.y(), d.width(), d.height(), 5);
    else shape.addRect(d);
    g.fillPath(shape, close ? verticalGradient(d, QColor(255, 0, 0, 255), QColor(255, 255, 255, 30))
                            : verticalGradient(d, QColor(0, 0, 0, 80), QColor(255, 255, 255, 5)));
    picture.draw(g, QRectF(d.x(), d.y(), d.width() - 1, d.height()));
    return;
  }
  paintCaptionButtonGlow(g, d, close, highlight, glowAlpha);
  const QRectF sheen(d.x() - 1, d.y(), d.width() + 1, d.height() - 1);
  g.fillRect(sheen, verticalGradient(sheen, QColor(255, 255, 255, 50), QColor(0, 0, 0, 0)));
  picture.draw(g, d);
}

void paintCaptionButtonSeparator(QPainter& g, const QRectF& d, int alpha) {
  // With the -0.5 adjustment the line fills exactly the pixel column two left of the button,
  // starting 1 below its top and running height - 4 tall.
  const qreal x = d.x() - 2 + 0.5;
  const QRectF span(x, d.y() + 1, 1, d.height() - 4);
  g.fillRect(span.adjusted(-0.5, 0, -0.5, 0), verticalGradient(span, QColor(0, 0, 0, alpha), QColor(0, 0, 0, 0)));
}

void paintStatusPartFace(QPainter& g, const QRect& pr, int h, const StatusPartLook& look) {
  g.fillRect(pr, verticalGradient(pr, QColor(255, 255, 255, 60), QColor(255, 255, 255, 10)));
  qreal textX = pr.x() + 3;
  if (!look.icon.isNull()) {
    const qreal iy = pr.y() + (h - look.icon.height()) / 2.0;
    look.icon.draw(g, QPointF(pr.x() + 2, iy));
    textX = pr.x() + 2 + look.icon.width() + 3;
  }
  // The halving is integer division: with h 20 the text top is 4 below the part's top. With a
  // 16-wide icon the text starts at x + 21, otherwise at x + 3. pr.right() + 1 is used because
  // QRect's right() is one short of the right end.
  const qreal top = pr.y() + (h - 12) / 2;
  const QRectF textRect(textX, top, std::max<qreal>(0, pr.right() + 1 - textX), pr.bottom() + 1 - top);
  if (look.glow) drawSoftGlowText(g, look.text, look.font, textRect, look.glowText, look.glowColour);
  else drawString(g, look.text, look.font, look.colour, textRect);
}

Colour averageColour(const QByteArray& picture, int samples) { return averageColour(Picture(picture), samples); }

Colour averageColour(const Picture& pic, int samples) {
  // Each sample seeds the generator afresh from the current second, x from now + 3i and y from now
  // + i, so the same picture gives the same result within one second. Channels are summed in 64
  // bits and averaged with truncation, and alpha is ignored.
  if (pic.isNull() || samples < 1) return 0;
  const auto now = static_cast<std::uint_fast32_t>(QDateTime::currentSecsSinceEpoch());
  std::minstd_rand rng;
  std::uint64_t sr = 0, sg = 0, sb = 0;
  for (int i = 1; i <= samples; ++i) {
    rng.seed(now + 3u * static_cast<unsigned>(i));
    const int x = static_cast<int>(rng() % static_cast<unsigned>(pic.width()));
    rng.seed(now + static_cast<unsigned>(i));
    const int y = static_cast<int>(rng() % static_cast<unsigned>(pic.height()));
    const QRgb px = pic.pixel(x, y);
    sr += qRed(px);
    sg += qGreen(px);
    sb += qBlue(px);
  }
  return rgb(static_cast<int>(sr / samples), static_cast<int>(sg / samples), static_cast<int>(sb / samples));
}

QByteArray blendPicture(const QByteArray& picture, Colour colour, FadeSide side) {
  const Picture pic(picture);
  // Bytes that do not decode give an empty array; otherwise the blended image is re-encoded as
  // PNG.
  if (pic.isNull()) return {};
  return blendImage(pic, colour, side).toPng();
}

Picture blendImage(const Picture& pic, Colour colour, FadeSide side) {
  if (pic.isNull()) return {};
  const int W = pic.width(), H = pic.height();
  QImage out = emptyBitmap({W, H});
  QPainter g(&out);
  pic.draw(g, QPointF(0, 0));
  // D is 30 % of the width and is also used as the bottom band's height. W 200 gives D 60, so the
  // right band fades from clear at x 140 to the full colour at x 200, and the bottom band starts
  // at H - 60.
  const int D = static_cast<int>(std::floor(W * 0.3));
  const QColor clear(255, 255, 255, 0);
  if (side == FadeSide::Right) {
    g.fillRect(QRectF(W - D + 1, 0, D, H), linearGradient({qreal(W - D), 0}, {qreal(W), 0}, clear, argb(colour)));
  } else {
    g.fillRect(QRectF(0, 0, D, H), linearGradient({0, 0}, {qreal(D), 0}, argb(colour), clear));
  }
  g.fillRect(QRectF(0, H - D + 1, W, D),
             linearGradient({0, qreal(H - D)}, {0, qreal(H)}, argb(colour, 0), argb(colour)));
  g.end();
  return Picture(std::move(out));
}

}  // namespace vidorra::skin
