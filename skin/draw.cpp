/*
 * Implements the drawing helpers of draw.h: conversion between 0x00BBGGRR colours and QColor, the
 * rounded paths of the frame, gradients, fonts and text effects, device-pixel arithmetic, and
 * picture decoding. Pictures are converted once to premultiplied ARGB32 when built, so drawing
 * them needs no further conversion, and pixel() undoes the premultiplication when reading. The
 * soft glow combines deviceSize, emptyBitmap and drawString: it draws into an offscreen image at
 * the painter's scale and then lays that image under the text.
 */
#include "skin/draw.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "skin/metrics.h"

namespace vidorra::skin {

// Red comes from the low byte, so 0x0000FF becomes QColor(255, 0, 0); an alpha out of range is
// clamped, so 300 becomes 255.
QColor argb(Colour c, int alpha) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF),
                std::clamp(alpha, 0, 255));
}

// Alpha is dropped, so colourOf(argb(c, 128)) gives back c but not its transparency.
Colour colourOf(const QColor& c) { return rgb(c.red(), c.green(), c.blue()); }

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
  // r is the side of each corner's box, so the corner radius is r/2: r = 8 gives 4-pixel corners,
  // and r = 0 becomes 1.
  r = std::clamp<qreal>(r, 1, 100);
  QPainterPath p;
  // Starts at the box's 180° point, (x, y + r/2); each arcTo first draws a straight line from the
  // current point, and those lines are the edges between the clockwise corner arcs.
  p.arcMoveTo(x, y, r, r, 180);
  p.arcTo(x, y, r, r, 180, -90);
  p.arcTo(x + w - r, y, r, r, 90, -90);
  p.arcTo(x + w - r, y + h - r, r, r, 0, -90);
  p.arcTo(x, y + h - r, r, r, 270, -90);
  p.closeSubpath();
  return p;
}

QPainterPath roundedRect(const QRectF& rc, qreal r) { return roundedRect(rc.x(), rc.y(), rc.width(), rc.height(), r); }

QPainterPath roundedTop(qreal x, qreal y, qreal w, qreal h, qreal r) {
  r = std::clamp<qreal>(r, 1, 100);
  QPainterPath p;
  // Starting at the bottom-left makes the bottom the only side that is never drawn; the line up to
  // y + r/2 meets the start of the first arc.
  p.moveTo(x, y + h);
  p.lineTo(x, y + r / 2);
  p.arcTo(x, y, r, r, 180, -90);
  p.arcTo(x + w - r, y, r, r, 90, -90);
  p.lineTo(x + w, y + h);
  return p;
}

QPainterPath roundedTopRight(qreal x, qreal y, qreal w, qreal h, qreal r) {
  r = std::clamp<qreal>(r, 1, 100);
  QPainterPath p;
  p.moveTo(x, y + h);
  p.lineTo(x, y);
  // The top edge stops where the corner box begins; the arc from 90° to 0° ends at (x + w, y +
  // r/2).
  p.lineTo(x + w - r, y);
  p.arcTo(x + w - r, y, r, r, 90, -90);
  p.lineTo(x + w, y + h);
  return p;
}

QLinearGradient linearGradient(QPointF from, QPointF to, const QColor& a, const QColor& b) {
  QLinearGradient g(from, to);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  return g;
}

QLinearGradient verticalGradient(const QRectF& rc, const QColor& top, const QColor& bottom) {
  return linearGradient(rc.topLeft(), rc.bottomLeft(), top, bottom);
}

void setPresetBlend(QLinearGradient& g, std::initializer_list<std::pair<qreal, QColor>> stops) {
  QGradientStops s;
  // Positions outside 0..1 are clamped onto the ends, and setStops replaces the two colours that
  // linearGradient set.
  for (const auto& [pos, colour] : stops) s.append({std::clamp<qreal>(pos, 0, 1), colour});
  g.setStops(s);
}

QRadialGradient pathGradient(const QPainterPath& path, const QColor& centre, const QColor& surround,
                             QPointF centrePoint) {
  const QRectF b = path.boundingRect();
  // Any x below -1e8 (the default -1e9 included) means the bounds' centre; the radius is half the
  // larger side, so a 40x20 path gets radius 20.
  const QPointF c = centrePoint.x() < -1e8 ? b.center() : centrePoint;
  QRadialGradient g(b.center(), std::max(b.width(), b.height()) / 2, c);
  g.setColorAt(0, centre);
  g.setColorAt(1, surround);
  return g;
}

QPen gradientPen(const QBrush& brush, qreal width) {
  QPen pen(brush, width);
  // Flat caps make a stroke stop at its end points instead of running half the width past them.
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

QFont makeFont(const QString& family, int pixelSize, int style) {
  // 宋体 resolves to the installed Song face even where the program has not
  // set up its fonts (font matching alone would give a sans face).
  static const bool songSubstituted = [] {
    if (QFont::substitutes(kSkinFontName).isEmpty()) QFont::insertSubstitutions(kSkinFontName, kSongFaces);
    return true;
  }();
  (void)songSubstituted;
  QFont f(family);
  // Pixel sizes below 1 become 1, because setPixelSize does not accept 0 or negative sizes.
  f.setPixelSize(std::max(1, pixelSize));
  // The Song face's small sizes are drawn with one-pixel strokes on whole
  // pixels, as 宋体 shows them; smoothed, those strokes fade to a thin light
  // grey that is hard to read over the frame picture.
  const bool song = family == kSkinFontName || kSongFaces.contains(family);
  if (song && pixelSize < kSongSmoothFrom) f.setStyleStrategy(QFont::NoAntialias);
  // Style 5 (bits 0 and 2) gives bold plus underline.
  f.setBold(style & 1);
  f.setItalic(style & 2);
  f.setUnderline(style & 4);
  f.setStrikeOut(style & 8);
  return f;
}

void drawString(QPainter& p, const QString& text, const QFont& font, const QColor& colour, const QRectF& layout,
                StringFormat format) {
  // Indices are clamped, so an alignment of 7 is treated as 2 (right or bottom).
  static constexpr Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  static constexpr Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
  // save and restore leave the caller's font and pen as they were.
  p.save();
  p.setFont(font);
  p.setPen(colour);
  p.drawText(layout,
             static_cast<int>(h[std::clamp(format.alignment, 0, 2)] | v[std::clamp(format.lineAlignment, 0, 2)]) |
                 Qt::TextSingleLine,
             text);
  p.restore();
}

void drawHaloText(QPainter& p, const QString& text, const QFont& font, const QRectF& layout, const QColor& textColour,
                  const QColor& haloColour, StringFormat format) {
  // The halo goes down first so that the text drawn last covers it.
  for (QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
    drawString(p, text, font, haloColour, layout.translated(d), format);
  drawString(p, text, font, textColour, layout, format);
}

void drawSoftGlowText(QPainter& g, const QString& text, const QFont& font, const QRectF& rect, const QColor& textColour,
                      const QColor& glowColour) {
  if (text.isEmpty() || rect.isEmpty()) return;
  const qreal dpr = g.device()->devicePixelRatioF();
  const QSize dev = deviceSize(rect.size(), dpr);
  QImage glow = emptyBitmap(dev, dpr);
  {
    QPainter p(&glow);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The two-pixel margin at the top and left leaves the blur room to spread before the image
    // edge.
    drawString(p, text, font, glowColour, QRectF(2, 2, rect.width(), rect.height()));
  }
  // Shrunk to a quarter of its size read as a quarter of each side (a
  // sixteenth of the area), then stretched back: the glow spreads a few
  // pixels around the letters, beyond the close halo the four offset draws
  // below give.
  const QSize small = (dev / 4).expandedTo({1, 1});
  // For example, 120x20 device pixels shrink to 30x5; expandedTo keeps at least 1x1 for tiny
  // rectangles.
  glow = glow.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .scaled(dev, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The scaled image has lost its scale; without it, drawImage would take device pixels as logical
  // units and draw the glow too large.
  glow.setDevicePixelRatio(dpr);
  {
    QPainter p(&glow);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor soft = glowColour;
    soft.setAlpha(60);
    // The four strokes, at alpha 60, are centred on (2, 2.8).
    for (QPointF at : {QPointF(1, 2.8), QPointF(3, 2.8), QPointF(2, 1.8), QPointF(2, 3.8)})
      drawString(p, text, font, soft, QRectF(at, rect.size()));
  }
  // The -2 undoes the margin. Because 2.4 is subtracted instead of 2, the blurred copy sits 0.4
  // above the text and the strokes sit 0.4 below it.
  g.drawImage(QPointF(rect.x() - 2, rect.y() - 2.4), glow);
  drawString(g, text, font, textColour, rect);
}

QRect toDeviceRect(const QRectF& l, qreal dpr) {
  // toAlignedRect rounds outward: (0.5, 0.5, 10, 10) at 1.5 becomes (0.75, 0.75, 15, 15) and then
  // (0, 0, 16, 16).
  return QRectF(l.x() * dpr, l.y() * dpr, l.width() * dpr, l.height() * dpr).toAlignedRect();
}

QRect deviceRectIn(const QImage& image, const QRectF& logical) {
  return toDeviceRect(logical, image.devicePixelRatio()).intersected(image.rect());
}

QSize deviceSize(QSizeF logical, qreal dpr) {
  // Rounds up, so a width of 10.2 at scale 1.5 gives 15.3 and then 16.
  return QSize(static_cast<int>(std::ceil(logical.width() * dpr)), static_cast<int>(std::ceil(logical.height() * dpr)));
}

void copyDevicePixels(QPainter& g, const QImage& from, QPoint origin, const QRect& deviceRect) {
  if (from.isNull()) return;
  // deviceRect is in device coordinates; it is moved into the image's coordinates and clipped, and
  // it becomes empty when they do not overlap.
  const QRect src = deviceRect.translated(-origin).intersected(from.rect());
  if (src.isEmpty()) return;
  const qreal dpr = g.device()->devicePixelRatioF();
  g.save();
  // With no transform or clip, the logical target is just device pixels divided by dpr; Source
  // mode replaces alpha as well instead of blending.
  g.resetTransform();
  g.setClipping(false);
  g.setCompositionMode(QPainter::CompositionMode_Source);
  g.drawImage(QRectF(QPointF(src.translated(origin).topLeft()) / dpr, QSizeF(src.size()) / dpr), from, QRectF(src));
  g.restore();
}

QImage decodeImage(const QByteArray& bytes) {
  // The format is chosen by the leading signature bytes of each format.
  const char* format = bytes.startsWith("\x89PNG\r\n\x1a\n")                      ? "png"
                       : bytes.startsWith("\xFF\xD8\xFF")                         ? "jpeg"
                       : bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a") ? "gif"
                       : bytes.startsWith("BM")                                   ? "bmp"
                                                                                  : nullptr;
  if (format) {
    // QBuffer needs a QByteArray it can modify, so the bytes are copied.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Turning off detection keeps the chosen reader; if it fails, fromData below searches every
    // plugin instead.
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (!image.isNull()) return image;
  }
  return QImage::fromData(bytes);
}

Picture::Picture(const QByteArray& bytes) {
  if (!bytes.isEmpty()) image_ = decodeImage(bytes);
  // Converted here once, so each draw uses the premultiplied format directly.
  if (!image_.isNull()) image_ = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  else image_ = QImage();
}

Picture::Picture(QImage image) : image_(std::move(image)) {
  if (!image_.isNull()) image_ = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Picture Picture::fromFile(const QString& path) { return Picture(readBytes(path)); }

QByteArray readBytes(const QString& path) {
  QFile f(path);
  // A file that cannot be read gives empty bytes, so the Picture built from them is null.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray skinArt(const char* name) {
  // A Qt resource path: the pictures are built into the program.
  return readBytes(QStringLiteral(":/vidorra/skin/") + QString::fromLatin1(name));
}

std::uint32_t Picture::pixel(int x, int y) const {
  if (image_.isNull() || x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return 0;
  // The picture is kept premultiplied for drawing; a pixel reads as its
  // straight colour.
  return qUnpremultiply(image_.pixel(x, y));
}

QByteArray Picture::toPng() const {
  QByteArray out;
  if (image_.isNull()) return out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  image_.save(&buf, "PNG");
  return out;
}

void Picture::draw(QPainter& p, QPointF at) const {
  if (image_.isNull()) return;
  // The natural size in logical units is the pixel size divided by the image's scale.
  p.drawImage(QRectF(at, QSizeF(image_.width(), image_.height()) / image_.devicePixelRatio()), image_);
}

void Picture::draw(QPainter& p, const QRectF& into) const {
  if (image_.isNull() || into.isEmpty()) return;
  // The whole image is stretched into the rectangle, without keeping its aspect ratio.
  p.drawImage(into, image_, QRectF(image_.rect()));
}

QImage emptyBitmap(QSize size, qreal dpr) {
  // The size is at least 1x1, so a painter can always open on the image; the fill is needed
  // because a new QImage's pixels are not set.
  QImage img(size.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  img.setDevicePixelRatio(dpr);
  return img;
}

}  // namespace vidorra::skin
