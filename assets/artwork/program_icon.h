// The program icon, drawn from code: one painting for the skin's icon
// pictures and for the desktop icons of every size (and the scalable one).
#pragma once

#include <QImage>

class QPainter;

namespace vidorra::artwork {

// Paints the icon into the square (0, 0, size, size) of the painter, which
// has antialiasing on. The design is 32 units wide and scales to any size.
void paintProgramIcon(QPainter& p, double size);

// The icon as a size x size picture on a clear ground.
QImage programIcon(int size);

}  // namespace vidorra::artwork
