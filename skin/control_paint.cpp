/*
 * Paints the skin's own look of standard controls onto a QPainter: push, picture and state-picture
 * buttons, check and radio boxes, progress bars, borders, combo faces, header sections, trackbars,
 * up-down buttons, panels and group boxes, a focus frame and a drop list's ground. Each
 * whole-control painter takes the control's size, a set of state bits (kDisabled, kHot, kFocused,
 * kPressed, kChecked) and the colours, and saves and restores the painter so the caller's pen,
 * brush, clip and hints survive. Layers go from the bottom up: ground, gradients, state highlight,
 * outline, then picture and text. Pure helpers compute the trackbar thumb, the up-down half under
 * a point, a group box caption's x and a legible ground colour, so hit-testing and painting agree.
 */
#include "skin/control_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vidorra::skin {
namespace {

// Opaque white; the radio button's inner disc and the trackbar thumb use it as a solid base under
// their gradients.
const QColor kWhite(255, 255, 255);

QColor white(int a) { return QColor(255, 255, 255, a); }
QColor black(int a) { return QColor(0, 0, 0, a); }

// A plain stroke of the path at the given width (1 by default), with no fill.
void outline(QPainter& p, const QPainterPath& path, const QColor& colour, qreal width = 1.0) {
  p.strokePath(path, QPen(colour, width));
}

// Three-colour vertical gradient of a disabled control: white 50 -> black
// 10 -> white 50.
void disabledLook(QPainter& p, const QPainterPath& shape) {
  const QRectF b = shape.boundingRect();
  // The opaque grey hides whatever the control painted before, check marks included; paintCheckBox
  // therefore draws its check again after this call.
  p.fillPath(shape, QColor(192, 192, 192));
  QLinearGradient g = verticalGradient(b, white(50), white(50));
  setPresetBlend(g, {{0.0, white(50)}, {0.5, black(10)}, {1.0, white(50)}});
  p.fillPath(shape, g);
  outline(p, shape, black(80));
}

// Highlight fill, glow and outline of a hot 13x13 box (check and radio).
void hotBox(QPainter& p, const QRectF& box, const ControlColours& c) {
  // Fill fades from highlight at alpha 100 at the top to transparent at the bottom, then a
  // two-stroke glow, then an opaque highlight edge on top of both.
  QPainterPath sq;
  sq.addRect(box);
  p.fillPath(sq, verticalGradient(box, argb(c.highlight, 100), argb(c.highlight, 0)));
  glowOutline(p, sq, 2, kGlowColour, 30);
  outline(p, sq, argb(c.highlight, 255));
}

void boxText(QPainter& p, QSize size, int left, const QString& text, const ControlFont& font, const ControlColours& c) {
  // Empty text paints nothing. The text box starts at left and runs to the right edge over the
  // full height: a check box passes 17, its 13-pixel box plus a 4-pixel gap.
  if (text.isEmpty()) return;
  drawString(p, text, font.font(), argb(c.text), QRectF(left, 0, size.width() - left, size.height()), {0, 1});
}

}  // namespace

// Strokes the same path with widths 1, 2 … strokes, each at the same alpha; the strokes overlap,
// so the line itself is covered most often and the glow fades outwards. With strokes 3 and alpha
// 120 the centre pixels get three layers and the outermost one. Zero or fewer strokes paint
// nothing.
void glowOutline(QPainter& p, const QPainterPath& path, int strokes, Colour colour, int alpha) {
  for (int w = 1; w <= strokes; ++w) p.strokePath(path, QPen(argb(colour, alpha), w));
}

void paintFocusFrame(QPainter& p, const QRectF& rect, Colour highlight) {
  // Frames under 6 pixels in either direction are skipped: the two rounded rings would not fit
  // inside.
  if (rect.width() < 6 || rect.height() < 6) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(argb(highlight, 255), kFocusFrameWidth));
  // Insetting by half the pen width keeps the thick stroke wholly inside rect instead of half
  // outside it.
  const qreal half = kFocusFrameWidth / 2.0;
  p.drawRoundedRect(rect.adjusted(half, half, -half, -half), kFocusFrameRadius, kFocusFrameRadius);
  p.setPen(QPen(black(110), 1));
  // The dark 1-pixel ring lies just inside the thick one, its radius one less so the corners stay
  // parallel.
  const qreal in = kFocusFrameWidth + 0.5;
  p.drawRoundedRect(rect.adjusted(in, in, -in, -in), kFocusFrameRadius - 1, kFocusFrameRadius - 1);
  p.restore();
}

void paintPushButton(QPainter& p, QSize size, int state, const ControlColours& c, const QString& text,
                     const ControlFont& font) {
  const int W = size.width(), H = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = roundedRect(0, 0, W - 1, H - 1, 5);
  const QRectF box(0, 0, W - 1, H - 1);
  // A translucent white base lies under both the disabled and the enabled look.
  p.fillPath(shape, white(120));
  if (state & kDisabled) {
    disabledLook(p, shape);
  } else {
    p.fillPath(shape, verticalGradient(box, white(0), QColor(128, 128, 128, 60)));
    const QPainterPath top = roundedTop(0, 0, W - 1, H / 2, 5);
    p.fillPath(top, verticalGradient(QRectF(0, 0, W - 1, H / 2), white(50), white(10)));
    // Hot wins over focused: the focus glow shows only when the button is not hot; the pressed
    // overlay below is added on top of either.
    if (state & kHot) {
      p.fillPath(shape, verticalGradient(box, argb(c.highlight, 60), argb(c.highlight, 10)));
      outline(p, shape, argb(c.highlight, 255));
    } else if (state & kFocused) {
      outline(p, shape, black(70));
      glowOutline(p, shape, 3, kGlowColour, 120);
    } else {
      outline(p, shape, black(120));
    }
    if (state & kPressed) {
      // The pressed fill is inset by 2 pixels so the outline drawn above stays visible around it.
      const QPainterPath inner = roundedRect(2, 2, W - 3, H - 3, 5);
      p.fillPath(inner, verticalGradient(inner.boundingRect(), argb(c.highlight, 60), white(100)));
    }
  }
  const QFont f = font.font();
  // Wrapping needs text wider than W-4 and a button at least two lines tall. With W 60, H 40 and a
  // 16-pixel line, a text 80 wide wraps (80 > 56 and 40 >= 32); on H 30 it stays one line through
  // drawString.
  if (QFontMetrics(f).horizontalAdvance(text) > W - 4 && H >= 2 * QFontMetrics(f).height()) {
    // Too wide for one line on a tall button: wrapped over two lines.
    p.setFont(f);
    p.setPen(argb(c.text));
    p.drawText(QRectF(2, 2, W - 4, H - 2), Qt::AlignCenter | Qt::TextWrapAnywhere, text);
  } else {
    drawString(p, text, f, argb(c.text), QRectF(0, 2, W, H), {1, 1});
  }
  p.restore();
}

void paintPictureButton(QPainter& p, QSize size, int state, const ControlColours& c, const QString& text,
                        const ControlFont& font, const Picture& picture, int layout) {
  const int W = size.width(), H = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Disabled shows only a faint grey fade, with no outline, whatever the hot or focused bits say.
  if (state & kDisabled) {
    const QPainterPath r = roundedRect(2, 2, W - 6, H - 6, 5);
    p.fillPath(r, verticalGradient(r.boundingRect(), QColor(128, 128, 128, 50), white(0)));
  } else {
    if (state & kHot) {
      const QPainterPath r = roundedRect(2, 1, W - 5, H - 4, 2);
      p.fillPath(r, verticalGradient(QRectF(2, 1, W - 5, H - 5), white(50), white(40)));
      QLinearGradient line = linearGradient(QPointF(1, 0), QPointF(W - 1, 0), white(10), white(255));
      // Triangular blend peaking in the middle (focus 0.5, scale 0.8).
      setPresetBlend(line, {{0.0, white(10)}, {0.5, white(10 + int(0.8 * 245))}, {1.0, white(10)}});
      p.setPen(QPen(QBrush(line), 2));
      p.drawLine(QPointF(1, H - 4), QPointF(W - 1, H - 4));
    }
    // Hot and focused share the raised face and its dark-then-light double outline.
    if (state & (kHot | kFocused)) {
      const QPainterPath r = roundedRect(2, 2, W - 5, H - 5, 2);
      p.fillPath(r, verticalGradient(r.boundingRect(), white(60), white(50)));
      outline(p, roundedRect(0, 0, W - 2, H - 2, 5), black(60));
      outline(p, roundedRect(1, 1, W - 4, H - 4, 5), white(120));
    }
  }
  const QColor tc = argb(c.text);
  const QFont f = font.font();
  // Non-zero layout puts the picture left of the text, or centred alone; layout 0 stacks picture
  // over text.
  if (layout != 0) {
    if (!picture.isNull()) {
      // The picture is a square of 80 % of the height: H 30 gives v 24, the picture at (3, 3) and
      // the text box from x 29, W-31 wide.
      const int v = static_cast<int>(std::floor(0.8 * H));
      if (!text.isEmpty()) {
        picture.draw(p, QRectF(3, (H - v) / 2, v, v));
        drawString(p, text, f, tc, QRectF(v + 5, 2, W - v - 7, H), {0, 1});
      } else {
        picture.draw(p, QRectF((W - v) / 2, (H - v) / 2, v, v));
      }
    } else {
      drawString(p, text, f, tc, QRectF(0, 0, W, H), {1, 1});
    }
  } else {
    // The square gets 80 % of the height left after the font size and 2 pixels: H 60 with size 12
    // gives floor(46 × 0.8) = 36, never below 0. The picture starts 5 % down and the text, cut
    // with an ellipsis to the button's width, starts 2 pixels below it.
    const int v = std::max(0, static_cast<int>(std::floor((H - font.size - 2) * 0.8)));
    picture.draw(p, QRectF((W - v) / 2, 0.05 * H, v, v));
    const QRectF tr(0, v + 0.05 * H + 2, W, H - v);
    const QString shown = QFontMetrics(f).elidedText(text, Qt::ElideRight, W);
    drawString(p, shown, f, tc, tr, {1, 0});
  }
  p.restore();
}

// Size is ignored: the frame follows the normal picture's size, and every picture is drawn at (2,
// 2). A state's own picture is used when present; otherwise a drawn frame lies behind the normal
// picture. Disabled wins over hot, and hot over pressed.
void paintStatePictureButton(QPainter& p, QSize, int state, const ControlColours& c, const StatePictures& pics) {
  const int w = pics.normal.width(), h = pics.normal.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF at(2, 2);
  if (state & kDisabled) {
    if (!pics.disabled.isNull()) {
      pics.disabled.draw(p, at);
    } else {
      const QPainterPath r = roundedRect(0, 0, w + 2, h + 2, 5);
      p.fillPath(r, verticalGradient(r.boundingRect(), white(60), black(100)));
      outline(p, r, black(80));
      pics.normal.draw(p, at);
    }
  } else if (state & (kHot | kPressed)) {
    const bool hot = state & kHot;
    const Picture& own = hot ? pics.hot : pics.pressed;
    if (!own.isNull()) {
      own.draw(p, at);
    } else {
      const QPainterPath r = roundedRect(0, 0, w + 3, h + 3, 3);
      p.fillPath(r, hot ? verticalGradient(r.boundingRect(), white(120), argb(c.highlight, 100))
                        : verticalGradient(r.boundingRect(), black(60), white(100)));
      outline(p, r, argb(c.highlight, 250));
      pics.normal.draw(p, at);
    }
  } else {
    pics.normal.draw(p, at);
  }
  p.restore();
}

void paintCheckBox(QPainter& p, QSize size, int state, const ControlColours& c, const QString& text,
                   const ControlFont& font, const Picture& box, const Picture& check) {
  const int H = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The 13-pixel box is centred vertically: H 21 puts it at y 4. The box picture goes first and
  // the check over it.
  const QRectF sq(0, (H - 13) / 2, 13, 13);
  box.draw(p, sq);
  if (state & kChecked) check.draw(p, sq);
  if (state & kDisabled) {
    QPainterPath path;
    path.addRect(sq);
    disabledLook(p, path);
    if (state & kChecked) check.draw(p, sq);
  } else if (state & kHot) {
    hotBox(p, sq, c);
  }
  boxText(p, size, 17, text, font, c);
  p.restore();
}

void paintRadioButton(QPainter& p, QSize size, int state, const ControlColours& c, const QString& text,
                      const ControlFont& font) {
  const int H = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath ring;
  // A 12-pixel ring at x 2 with a white 9-pixel disc inside; the state overlays below then the
  // checked dot, so the dot stays visible in every state.
  ring.addEllipse(QRectF(2, (H - 12) / 2, 12, 12));
  p.strokePath(ring, QPen(black(200), 1));
  QPainterPath inner;
  inner.addEllipse(QRectF(3, (H - 11) / 2 + 1, 9, 9));
  p.fillPath(inner, kWhite);
  p.strokePath(inner, QPen(kWhite, 1));
  if (state & kDisabled) {
    disabledLook(p, ring);
  } else if (state & kHot) {
    p.fillPath(ring, verticalGradient(ring.boundingRect(), argb(c.highlight, 100), argb(c.highlight, 0)));
    glowOutline(p, ring, 2, kGlowColour, 30);
    p.strokePath(ring, QPen(argb(c.highlight, 255), 1));
  }
  if (state & kChecked) {
    QPainterPath dot;
    // The 6-pixel dot sits 3 pixels inside the ring's top-left corner: the ring's box at x 2 plus
    // 3 gives x 5.
    dot.addEllipse(QRectF(5, (H - 12) / 2 + 3, 6, 6));
    p.fillPath(dot, pathGradient(dot, white(100), QColor(0, 128, 128)));
    p.strokePath(dot, QPen(black(200), 1));
  }
  boxText(p, size, 18, text, font, c);
  p.restore();
}

void paintProgressBar(QPainter& p, QSize size, bool vertical, double fraction, const ControlColours& c) {
  const int W = size.width(), H = size.height();
  // NaN or infinite fractions count as 0, others are clamped to 0…1, so the done part never leaves
  // the bar.
  fraction = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  outline(p, roundedRect(0, 0, W - 1, H - 1, 5), black(50));
  const QPainterPath inner = roundedRect(1, 1, W - 3, H - 3, 1);
  const QRectF ib = inner.boundingRect();
  p.fillPath(inner, vertical ? linearGradient(ib.topLeft(), ib.topRight(), white(160), black(30))
                             : verticalGradient(ib, white(160), black(30)));
  // A zero fraction draws no done part at all.
  if (fraction > 0) {
    QRectF done;
    if (vertical) {
      // Vertical bars fill from the bottom: H 53 and fraction 0.5 give h 25 and a top at 1 + 50 -
      // 25 = 26.
      const double h = (H - 3) * fraction;
      done = QRectF(1, 1 + (H - 3) - h, W - 3, h);
    } else {
      done = QRectF(1, 1, (W - 3) * fraction, H - 3);
    }
    const QPainterPath d = roundedRect(done, 3);
    p.fillPath(d, vertical ? linearGradient(done.topLeft(), done.topRight(), white(90), argb(c.highlight, 255))
                           : verticalGradient(done, white(90), argb(c.highlight, 255)));
    outline(p, d, argb(c.highlight, 150));
  }
  p.restore();
}

void paintSkinnedBorder(QPainter& p, QSize size, const QRect& inner, int state, bool list, const ControlColours& c) {
  const int W = size.width(), H = size.height();
  const int hiAlpha = list ? 200 : 180, blackAlpha = list ? 90 : 80;
  p.save();
  // The ring as four strips around the inner rectangle.
  const QColor layer = c.whiteLayer();
  // Only the ring outside inner is filled, so the content inside is not painted over. An invalid
  // inner, or one wholly outside the widget, fills the whole widget.
  const QRect in = inner.isValid() ? inner.intersected(QRect(0, 0, W, H)) : QRect();
  if (in.isEmpty()) {
    p.fillRect(QRect(0, 0, W, H), layer);
  } else {
    p.fillRect(QRect(0, 0, W, in.top()), layer);
    // QRect's bottom() and right() are the last pixel inside, hence the +1: W 100, H 50, inner (2,
    // 2, 96, 46) gives 2-pixel strips at y 0 and y 48, x 0 and x 98.
    p.fillRect(QRect(0, in.bottom() + 1, W, H - in.bottom() - 1), layer);
    p.fillRect(QRect(0, in.top(), in.left(), in.height()), layer);
    p.fillRect(QRect(in.right() + 1, in.top(), W - in.right() - 1, in.height()), layer);
  }
  // The outlines lie on the ring's outer two pixels.
  if (state & kHot) {
    // A 2-pixel pen centred on 1 covers the outer two pixels; the 1-pixel pens on 0.5 cover just
    // the outermost one. The list look only raises the alphas.
    p.setPen(QPen(argb(c.highlight, hiAlpha), 2));
    p.drawRect(QRectF(1, 1, W - 2, H - 2));
  } else if (state & kFocused) {
    p.setPen(QPen(argb(c.highlight, hiAlpha), 1));
    p.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));
  } else {
    p.setPen(QPen(black(blackAlpha), 1));
    p.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));
  }
  p.restore();
}

void paintComboFace(QPainter& p, QSize size, int state, int dropButton, const ControlColours& c, const QString& text,
                    const Picture& arrow, const QRect& editHole) {
  const int W = size.width(), H = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  {
    p.save();
    QRegion face(0, 0, W, H);
    // The edit hole is cut out of the white layer so an embedded editor's area keeps its own
    // ground; the inner save and restore drop that clip before the lines are drawn.
    if (editHole.isValid()) face -= QRegion(editHole);
    p.setClipRegion(face);
    p.fillRect(QRect(0, 0, W, H), c.whiteLayer());
    p.restore();
  }
  const bool lit = state & (kHot | kFocused);
  const QColor line = lit ? argb(c.highlight, 200) : black(80);
  p.setPen(QPen(line, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));
  // A drop button of 0 or less draws no button and no text. The button is dropButton wide, 2
  // pixels in from the right, top and bottom edges, with the 7×4 arrow centred in it.
  if (dropButton > 0) {
    const QRectF b(W - dropButton - 2, 2, dropButton, H - 4);
    outline(p, roundedRect(b, 4), line);
    const QPainterPath in = roundedRect(b.adjusted(1, 1, -1, -1), 1);
    p.fillPath(in, (state & kHot) ? verticalGradient(b, white(100), argb(c.highlight, 150))
                                  : verticalGradient(b, argb(c.highlight, 30), argb(c.highlight, 100)));
    if (!arrow.isNull()) {
      const QSizeF as(7, 4);
      arrow.draw(p, QRectF(b.x() + (b.width() - as.width()) / 2, b.y() + (b.height() - as.height()) / 2, as.width(),
                           as.height()));
    }
    // Only when the button is exactly 17 wide does the face draw the text itself, in the skin
    // font, in a box ending at W-15.
    if (dropButton == 17)
      drawString(p, text, makeFont(kSkinFontName, kSkinFontSize, 0), argb(c.text),
                 QRectF(2, (H - 12) / 2, W - 17, H - 4), {0, 0});
  }
  p.restore();
}

void paintHeaderSection(QPainter& p, const QRect& s, int state, const ControlColours& c, const QString& text,
                        const QFont& font, const QImage& icon, int alignment) {
  p.save();
  p.fillRect(s, c.whiteLayer());
  const QRectF r(s);
  // Pressed wins over hot; the white layer below shows in every state.
  if (state & kPressed) p.fillRect(r, verticalGradient(r, white(80), argb(c.highlight, 120)));
  else if (state & kHot) p.fillRect(r, verticalGradient(r, argb(c.highlight, 60), argb(c.highlight, 10)));
  // Dividers: dark then light at the right edge, a light line on top and a
  // dark one at the bottom.
  const qreal x = r.right() + 0.5;
  p.setPen(QPen(black(60), 1));
  p.drawLine(QPointF(x - 1, r.top() + 3), QPointF(x - 1, r.bottom() - 2));
  p.setPen(QPen(white(120), 1));
  p.drawLine(QPointF(x, r.top() + 3), QPointF(x, r.bottom() - 2));
  p.setPen(QPen(white(50), 1));
  p.drawLine(QPointF(r.left(), r.top() + 0.5), QPointF(r.right(), r.top() + 0.5));
  p.setPen(QPen(black(30), 1));
  p.drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right() + 1, r.bottom() + 0.5));
  int left = s.left() + 4;
  // The icon is drawn at its device-independent size, centred vertically; the text then starts 3
  // pixels past it.
  if (!icon.isNull()) {
    const QSizeF is = icon.deviceIndependentSize();
    p.drawImage(QRectF(left, s.top() + (s.height() - is.height()) / 2, is.width(), is.height()), icon);
    left += static_cast<int>(is.width()) + 3;
  }
  drawString(p, text, font, argb(c.text), QRectF(left, s.top(), s.right() - left - 3, s.height()), {alignment, 1});
  p.restore();
}

// The thumb is a circle 11 wide when hot and 4 otherwise, centred across on the channel and along
// on the thumb. Only a hot thumb shifts: 2 pixels right or down with ticks on the top-left side, 1
// with ticks on both. A horizontal channel centred at y 10 with a thumb centred at x 50, hot with
// top-left ticks, gives (44.5, 6.5, 11, 11).
QRectF trackbarThumbCircle(const TrackbarShape& t) {
  const QRectF ch(t.channel);
  const QRectF th(t.thumb);
  const qreal d = t.hot ? 11 : 4;
  qreal shift = 0;
  if (t.hot) {
    if (t.tickSide == kTicksTopLeft) shift = 2;
    else if (t.tickSide == kTicksBoth) shift = 1;
  }
  if (t.vertical) {
    const qreal cx = ch.center().x() + shift, cy = th.center().y();
    return QRectF(cx - d / 2, cy - d / 2, d, d);
  }
  const qreal cx = th.center().x(), cy = ch.center().y() + shift;
  return QRectF(cx - d / 2, cy - d / 2, d, d);
}

void paintTrackbar(QPainter& p, QSize size, const TrackbarShape& t, const ControlColours& c) {
  const int W = size.width(), H = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The raised frame is painted only when the colours ask for outlines; the channel and thumb are
  // painted always.
  if (c.outlines) {
    outline(p, roundedRect(0, 0, W - 1, H - 1, 5), black(30));
    const QPainterPath in = roundedRect(1, 1, W - 2, H - 2, 3);
    const QRectF b = in.boundingRect();
    p.fillPath(in, t.vertical ? linearGradient(b.topLeft(), b.topRight(), white(160), black(30))
                              : verticalGradient(b, white(160), black(30)));
  }
  QRectF ch(t.channel);
  // With a selection shown the channel narrows to 4 pixels across its middle, so the marks below
  // have room on it.
  if (t.selectionShown) {
    if (t.vertical) ch = QRectF(ch.center().x() - 2, ch.top(), 4, ch.height());
    else ch = QRectF(ch.left(), ch.center().y() - 2, ch.width(), 4);
  }
  const QPainterPath chPath = roundedRect(ch, 1);
  p.fillPath(chPath, t.vertical ? linearGradient(ch.topLeft(), ch.topRight(), black(50), black(30))
                                : verticalGradient(ch, black(50), black(30)));
  const QRectF circle = trackbarThumbCircle(t);
  QPainterPath thumb;
  thumb.addEllipse(circle);
  p.fillPath(thumb, kWhite);
  p.fillPath(thumb, t.vertical ? linearGradient(circle.topLeft(), circle.topRight(), white(0), black(90))
                               : verticalGradient(circle, white(0), black(90)));
  p.strokePath(thumb, QPen(black(50), 1));
  // Marks along the channel, over the thumb: 1 pixel thick, on its middle
  // line.
  auto mark = [&](qreal from, qreal to) {
    return t.vertical ? QRectF(ch.center().x() - 0.5, from, 1, to - from)
                      : QRectF(from, ch.center().y() - 0.5, to - from, 1);
  };
  const qreal start = t.vertical ? ch.top() : ch.left();
  const qreal length = t.vertical ? ch.height() : ch.width();
  // Selection ends are clamped to 0…1 of the channel; the max keeps the mark's length from going
  // negative when the ends are reversed.
  if (t.selectionShown) {
    const qreal a = start + length * std::clamp(t.selectionStart, 0.0, 1.0);
    const qreal b = start + length * std::clamp(t.selectionEnd, 0.0, 1.0);
    p.setPen(QPen(white(160), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(mark(a, std::max(a, b)));
  }
  const qreal thumbAt = t.vertical ? circle.center().y() : circle.center().x();
  p.setPen(QPen(argb(c.highlight, 200), 1));
  p.setBrush(Qt::NoBrush);
  // The highlight line runs from the channel's start to the thumb's centre and is empty when the
  // thumb lies before the start.
  p.drawRect(mark(start, std::max(start, thumbAt)));
  p.restore();
}

int upDownHalf(QSize size, bool sideBySide, QPoint pos) {
  // Returns 1 for the left or top half and 2 for the other, the numbering paintUpDown's hotHalf
  // uses. The middle pixel counts as 1: width 20 gives 1 at x 10 and 2 at x 11.
  return sideBySide ? (pos.x() > size.width() / 2 ? 2 : 1) : (pos.y() > size.height() / 2 ? 2 : 1);
}

void paintUpDown(QPainter& p, QSize size, bool sideBySide, int hotHalf, bool pressed, const ControlColours& c,
                 const UpDownArrows& arrows) {
  const int W = size.width(), H = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(roundedRect(0, 0, W - 1, H - 1, 3), white(160));
  // A hotHalf other than 1 or 2 leaves both halves unlit. The second half takes W - W/2, so an odd
  // width gives it the extra pixel.
  for (int half = 1; half <= 2; ++half) {
    QRectF r;
    if (sideBySide) r = half == 1 ? QRectF(0, 0, W / 2 - 1, H - 1) : QRectF(W / 2, 0, W - W / 2 - 1, H - 1);
    else r = half == 1 ? QRectF(0, 0, W - 1, H / 2 - 1) : QRectF(0, H / 2, W - 1, H - H / 2 - 1);
    const QPainterPath path = roundedRect(r, 3);
    const QPointF a = r.topLeft(), b = sideBySide ? r.topRight() : r.bottomLeft();
    if (half == hotHalf) {
      p.fillPath(path, pressed ? linearGradient(a, b, argb(c.highlight, 100), white(150))
                               : linearGradient(a, b, white(100), argb(c.highlight, 150)));
      outline(p, path, argb(c.highlight, 200));
    } else {
      // Stacked, the top half starts brighter (alpha 60) than the others (20).
      const int top = (!sideBySide && half == 1) ? 60 : 20;
      p.fillPath(path, linearGradient(a, b, white(top), argb(c.highlight, 100)));
      outline(p, path, black(100));
    }
    const Picture& pic = sideBySide ? (half == 1 ? arrows.left : arrows.right) : (half == 1 ? arrows.up : arrows.down);
    const QSizeF as = sideBySide ? QSizeF(4, 7) : QSizeF(7, 4);
    pic.draw(p, QRectF(r.center().x() - as.width() / 2 + 0.5, r.center().y() - as.height() / 2 + 0.5, as.width(),
                       as.height()));
  }
  p.restore();
}

int groupBoxCaptionX(int width, int textWidth, int alignment) {
  // Both bits set centres the caption, 0x100 alone puts it 10 from the left, anything else 10 from
  // the right: width 200 and text 50 give 75, 10 or 140.
  if ((alignment & 0x300) == 0x300) return (width - textWidth) / 2;
  if (alignment & 0x100) return 10;
  return width - textWidth - 10;
}

void paintPanel(QPainter& p, QSize size, const PanelLook& look, const ControlColours& c) {
  const int W = size.width(), H = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (look.hasFill) p.fillRect(QRect(0, 0, W, H), argb(look.fill, look.fillAlpha));
  if (look.groupBox) {
    QRect tr;
    if (!look.text.isEmpty()) {
      const QFontMetrics fm(look.font);
      const int tw = fm.horizontalAdvance(look.text);
      tr = QRect(groupBoxCaptionX(W, tw, look.alignment), 1, tw,
                 look.font.pixelSize() > 0 ? look.font.pixelSize() + 3 : fm.height());
    }
    // The caption sits on the panel ground: the lines stop at its box.
    p.save();
    // The caption box, widened by 2 pixels each side, is clipped out, so the frame lines, which
    // start at y 5, break around the text.
    if (tr.isValid()) p.setClipRegion(QRegion(0, 0, W, H) - QRegion(tr.adjusted(-2, 0, 2, 0)));
    outline(p, roundedRect(0, 5, W - 1, H - 6, 5), black(40));
    outline(p, roundedRect(1, 6, W - 3, H - 8, 3), white(90));
    p.restore();
    if (tr.isValid()) drawString(p, look.text, look.font, argb(c.text), QRectF(tr), {0, 1});
  } else if (look.border) {
    outline(p, roundedRect(0, 0, W - 1, H - 1, 5), black(40));
    outline(p, roundedRect(1, 1, W - 3, H - 3, 3), white(100));
  }
  p.restore();
}

double contrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    // Colour channels are linearised before weighting; the ratio runs from 1 for equal colours to
    // 21 for black against white, (1 + 0.05) / (0 + 0.05), and the order of arguments does not
    // matter.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legibleGround(const QColor& ground, const QColor& text, double ratio) {
  // The ground is made opaque first, since the ratio is computed on opaque colours only.
  QColor g = ground.toRgb();
  g.setAlpha(255);
  if (contrastRatio(g, text) >= ratio) return g;
  // Light text wants a darker ground, dark text a lighter one: mix towards
  // that end in small steps and keep the first that reads.
  const QColor end =
      contrastRatio(text, Qt::black) >= contrastRatio(text, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
  // 64 steps of 1/64 each; the first mix that reaches the ratio is returned, and pure black or
  // white when none does.
  for (int step = 1; step <= 64; ++step) {
    const double f = step / 64.0;
    const QColor m = QColor::fromRgbF(static_cast<float>(g.redF() + (end.redF() - g.redF()) * f),
                                      static_cast<float>(g.greenF() + (end.greenF() - g.greenF()) * f),
                                      static_cast<float>(g.blueF() + (end.blueF() - g.blueF()) * f));
    if (contrastRatio(m, text) >= ratio) return m;
  }
  return end;
}

void paintDropListGround(QPainter& p, QSize size, const QImage& behind, const QRect& overFrame, const QColor& ground,
                         const QColor& text, const ControlColours& c) {
  const QRect all(QPoint(0, 0), size);
  const QRect over = overFrame.intersected(all);
  p.save();
  // Outside the over-frame the widget gets the legible ground; inside, the image behind is drawn,
  // scaled to the whole widget and clipped to the over-frame, then the white layer over it. The
  // second clip replaces the first rather than narrowing it.
  p.setClipRegion(QRegion(all) - QRegion(over));
  p.fillRect(all, legibleGround(ground, text));
  p.setClipRect(over);
  p.drawImage(QRectF(all), behind);
  p.fillRect(over, c.whiteLayer());
  p.restore();
}

}  // namespace vidorra::skin
