// Small helpers of the window tests: the folder for saved pictures, and
// mouse events sent straight to a widget.
#pragma once

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>

namespace vidorra::test {

inline QString outputDir() {
  const QString dir = QStringLiteral(VIDORRA_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  return dir;
}

inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton,
                      Qt::MouseButtons buttons = Qt::NoButton) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace vidorra::test
