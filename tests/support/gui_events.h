// Small helpers of the window tests: the folder for saved pictures, and
// mouse events sent straight to a widget (every test that sends mouse
// events sends them through these).
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

namespace vidorra::test {

// Handles events until done() or the time is up; false when the time ran out.
inline bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

inline QString outputDir() {
  const QString dir = QStringLiteral(VIDORRA_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  return dir;
}

// The widget and its children drawn over a transparent picture, after the
// pending events; cut to the widget's mask when `toMask` (a dressed window's
// rounded shape, as the screen shows it).
inline QImage widgetPicture(QWidget* w, bool toMask = false) {
  QApplication::processEvents();
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  if (toMask) p.setClipRegion(w->mask());
  w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// A mouse event at `pos` in the widget, at `globalPos` on the screen.
inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, QPoint globalPos, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), QPointF(globalPos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
// The same where the screen position is the widget's point.
inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton,
                      Qt::MouseButtons buttons = Qt::NoButton) {
  sendMouse(w, type, pos, w->mapToGlobal(pos), button, buttons);
}

// A left click at a point: press, then release.
inline void click(QWidget* w, QPoint pos) {
  sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
  sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// A double click as the window system delivers it: press, release, double
// click, release; or the double-click event alone.
inline void doubleClick(QWidget* w, QPoint pos) {
  click(w, pos);
  sendMouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
  sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
inline void doubleClickEvent(QWidget* w, QPoint pos) {
  sendMouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
}

}  // namespace vidorra::test
