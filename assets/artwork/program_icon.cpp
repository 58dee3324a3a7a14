/*
 * Draws the program icon with QPainter in a 32-unit design space; paintProgramIcon scales the
 * painter so that space fills the requested square, and programIcon wraps it into a transparent,
 * antialiased square image.
 */
#include "assets/artwork/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vidorra::artwork {

void paintProgramIcon(QPainter& p, double size) {
  p.save();
  // Scaling by size/32 maps the design onto the target, e.g. size 64 doubles every coordinate;
  // save/restore keep this scale, pen and brush from reaching the caller.
  p.scale(size / 32.0, size / 32.0);
  const QRectF box(1.5, 1.5, 29, 29);
  QLinearGradient body(0, 0, 32, 32);
  body.setColorAt(0, QColor(104, 200, 104));
  body.setColorAt(1, QColor(30, 130, 150));
  p.setPen(QPen(QColor(10, 50, 60, 200), 1));
  p.setBrush(body);
  p.drawRoundedRect(box, 7, 7);
  // Gloss on the upper half.
  QPainterPath gloss;
  gloss.addRoundedRect(QRectF(3, 3, 26, 13), 5.5, 5.5);
  QLinearGradient gg(0, 3, 0, 16);
  gg.setColorAt(0, QColor(255, 255, 255, 110));
  gg.setColorAt(1, QColor(255, 255, 255, 10));
  p.fillPath(gloss, gg);
  // Play triangle with a link tail: "find a video, collect its link".
  QPainterPath play;
  play.moveTo(12, 9);
  play.lineTo(23, 16);
  play.lineTo(12, 23);
  play.closeSubpath();
  p.setPen(QPen(QColor(0, 40, 40, 90), 1.2));
  p.setBrush(QColor(255, 255, 255, 245));
  p.drawPath(play);
  p.restore();
}

QImage programIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  paintProgramIcon(p, size);
  return img;
}

}  // namespace vidorra::artwork
