// The desktop icons the build draws for the packages: every size of the
// hicolor theme is there at its own pixel size, and the scalable icon
// shows the same picture as the drawn ones.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <cstdlib>

namespace {

const QString theme = QStringLiteral(VIDORRA_ICON_THEME);
const QString id = QStringLiteral(VIDORRA_APP_ID);

QImage rendered(QSvgRenderer& svg, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  svg.render(&p, QRectF(0, 0, size, size));
  return img;
}

// Mean difference of the four channels over all pixels (0..255).
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
             std::abs(qAlpha(p) - qAlpha(q));
    }
  }
  return sum / (4.0 * x.width() * x.height());
}

}  // namespace

TEST(DesktopIcons, EverySizeAndTheScalableIconShowTheSamePicture) {
  QSvgRenderer svg(QStringLiteral("%1/scalable/apps/%2.svg").arg(theme, id));
  ASSERT_TRUE(svg.isValid());
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const QImage png(QStringLiteral("%1/%2x%2/apps/%3.png").arg(theme).arg(size).arg(id));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(size, size));
    // Rounded corners on a clear ground, an opaque body.
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(png.pixel(size / 2, size / 4)), 255);
    EXPECT_LT(meanDifference(png, rendered(svg, size)), 4.0);
  }
}
