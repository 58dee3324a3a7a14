// Drawing layer of the skin engine, over QPainter.
//
// Qt's own objects (QPainter, QPainterPath, QLinearGradient, QPen, QBrush,
// QFont, QImage) are used directly where they already are what the skin
// needs. What lives here is what carries behaviour of its own: the rounded
// shapes the frame is built from, colours in the program's 0x00BBGGRR
// convention, gradients with preset blends, pictures from bytes that draw
// nothing when they do not decode, and text drawn with a string format.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <utility>

class QPainter;

namespace vidorra::skin {

// Colour in the program's convention: red in the low byte, then green,
// then blue.
using Colour = std::uint32_t;

constexpr Colour rgb(int r, int g, int b) {
  return static_cast<Colour>(r & 0xFF) | static_cast<Colour>(g & 0xFF) << 8 | static_cast<Colour>(b & 0xFF) << 16;
}
// 0x00BBGGRR plus alpha -> QColor (ARGB).
QColor argb(Colour c, int alpha = 255);
// QColor -> 0x00BBGGRR (alpha dropped).
Colour colourOf(const QColor& c);

// Rounded rectangle: r is clamped to 1..100 and each corner is a quarter
// arc whose bounding box is r x r; the figure is closed.
QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r);
QPainterPath roundedRect(const QRectF& rc, qreal r);
// Rounded top: left edge up to y + r, arcs at both top corners, right edge
// down to y + h; the bottom stays open.
QPainterPath roundedTop(qreal x, qreal y, qreal w, qreal h, qreal r);
// Rounded top-right: straight left and top edges, one arc at the top-right
// corner, right edge down; open at the bottom.
QPainterPath roundedTopRight(qreal x, qreal y, qreal w, qreal h, qreal r);

// Linear gradient between two points.
QLinearGradient linearGradient(QPointF from, QPointF to, const QColor& a, const QColor& b);
// Vertical gradient over a rectangle: from its top edge to its bottom edge.
QLinearGradient verticalGradient(const QRectF& rc, const QColor& top, const QColor& bottom);
// Replaces the gradient's colours by a preset blend (colour at position).
void setPresetBlend(QLinearGradient& g, std::initializer_list<std::pair<qreal, QColor>> stops);
// Path-gradient fill: the centre colour at the centre point fading to the
// surround colour at the path's outline (approximated by an ellipse over
// the path's bounds).
QRadialGradient pathGradient(const QPainterPath& path, const QColor& centre, const QColor& surround,
                             QPointF centrePoint = {-1e9, -1e9});
// A pen whose colour comes from a brush (gradient pens).
QPen gradientPen(const QBrush& brush, qreal width = 1.0);

// Font from family name, size in pixels and style (bit 0 bold, bit 1
// italic, bit 2 underline, bit 3 strike-out). 宋体 is the installed Song
// face; at its small sizes it is drawn crisp, without smoothing.
QFont makeFont(const QString& family, int pixelSize, int style);

// String format: alignment and line alignment (0 near, 1 centre, 2 far).
struct StringFormat {
  int alignment = 0;
  int lineAlignment = 0;
};
// Draws text into a layout rectangle with a font, colour and format.
void drawString(QPainter& p, const QString& text, const QFont& font, const QColor& colour, const QRectF& layout,
                StringFormat format = {});

// Text with a halo: the text in the halo colour one pixel to the left,
// right, above and below, then the text itself.
void drawHaloText(QPainter& p, const QString& text, const QFont& font, const QRectF& layout, const QColor& textColour,
                  const QColor& haloColour, StringFormat format = {});
// Text with a soft glow: a blurred copy of the text in the glow colour,
// thickened by four more strokes, under the text itself.
void drawSoftGlowText(QPainter& p, const QString& text, const QFont& font, const QRectF& rect, const QColor& textColour,
                      const QColor& glowColour);

// Device pixels. The device rectangle that covers a logical one at a
// scale; the same inside an image (at the image's scale, clipped to it);
// the device size (rounded up) of a logical size.
QRect toDeviceRect(const QRectF& logical, qreal dpr);
QRect deviceRectIn(const QImage& image, const QRectF& logical);
QSize deviceSize(QSizeF logical, qreal dpr);
// Copies the pixels of an image under a device rectangle of the painter's
// device, pixel for pixel and replacing what was there; origin is where the
// image starts on the device.
void copyDevicePixels(QPainter& p, const QImage& from, QPoint origin, const QRect& deviceRect);

// Decodes picture bytes. PNG, JPEG, GIF and BMP bytes are known by their
// first bytes and read by their own reader alone; asking every image
// plugin whether it can read them would load each (SVG and its library
// among them) at start-up. Other bytes go through that search.
QImage decodeImage(const QByteArray& bytes);

// The bytes of a file or a Qt resource; empty when it cannot be read.
QByteArray readBytes(const QString& path);
// The bytes of one of the skin's stored pictures (":/vidorra/skin/" + name).
QByteArray skinArt(const char* name);

// A picture loaded from bytes. One that fails to decode has size 0 and
// draws nothing.
class Picture {
 public:
  Picture() = default;
  explicit Picture(const QByteArray& bytes);
  explicit Picture(QImage image);
  static Picture fromFile(const QString& path);

  bool isNull() const { return image_.isNull(); }
  int width() const { return image_.isNull() ? 0 : image_.width(); }
  int height() const { return image_.isNull() ? 0 : image_.height(); }
  const QImage& image() const { return image_; }

  // Pixel as 0xAARRGGBB, straight (not premultiplied); 0 outside the
  // picture.
  std::uint32_t pixel(int x, int y) const;
  // Encodes the picture as PNG; empty for an empty picture.
  QByteArray toPng() const;

  // Draws at a point in natural size, or scaled into a rectangle.
  void draw(QPainter& p, QPointF at) const;
  void draw(QPainter& p, const QRectF& into) const;

 private:
  QImage image_;
};

// A new, fully transparent 32-bit ARGB picture of a device-pixel size.
QImage emptyBitmap(QSize size, qreal dpr = 1.0);

}  // namespace vidorra::skin
