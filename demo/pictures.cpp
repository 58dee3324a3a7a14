/*
 * Draws a repeatable placeholder picture with Qt from one key: a base colour, a darker
 * head-and-shoulders figure and four translucent dots, then encodes it as JPEG.
 */
#include "demo/pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

#include "demo/random.h"

namespace demo {

std::string demoJpeg(std::uint64_t key, int width, int height) {
  // Every colour, size and position below comes from this one generator, in draw order.
  Rng r{key, 77};
  QImage img(width, height, QImage::Format_RGB32);
  const QColor base = QColor::fromHsv(r.range(0, 359), r.range(90, 200), r.range(170, 240));
  img.fill(base);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A head and shoulders in a darker shade, with a few soft dots around.
    const QColor figure = base.darker(r.range(150, 220));
    p.setBrush(figure);
    p.drawEllipse(QRectF(width * 0.32, height * 0.16, width * 0.36, height * 0.36));
    p.drawEllipse(QRectF(width * 0.12, height * 0.58, width * 0.76, height * 0.7));
    for (int i = 0; i < 4; ++i) {
      p.setBrush(QColor::fromHsv(r.range(0, 359), 80, 250, 120));
      // Each dot's diameter is 8 to 18 percent of the width.
      const double d = width * (0.08 + r.range(0, 10) / 100.0);
      p.drawEllipse(QRectF(r.range(0, width), r.range(0, height / 2), d, d));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encodes into memory at quality 85, and the bytes are copied out into a std::string.
  img.save(&buffer, "JPG", 85);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace demo
