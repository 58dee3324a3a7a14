// Input of the skinned window frame: the window procedure's handling of
// one event, the pointer over the caption buttons with their fade, presses
// and releases, the window commands of the buttons (close, minimize,
// maximize, restore), dragging and resizing (by hand where the platform
// will not), and the working-set trimming at deactivation.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "skin/skin_record.h"

class QEvent;
class QMouseEvent;
class QObject;
class QWidget;

namespace vidorra::skin {

class SkinWindow;

class FrameInput {
 public:
  explicit FrameInput(SkinWindow& skin);
  ~FrameInput();
  FrameInput(const FrameInput&) = delete;
  FrameInput& operator=(const FrameInput&) = delete;

  // One event of an attached window; true when it is consumed.
  bool handle(SkinRecord& r, QEvent* e);
  // The action of a caption button (1-based).
  void pressCaptionButton(SkinRecord& r, int button);
  // Starts dragging or resizing from a point of the window, through the
  // platform where it will. A left press arms it; the pointer moving the
  // drag distance with the button held starts it.
  void beginMoveOrSize(SkinRecord& r, QPoint pos);
  // The edge cursor for a point of the window.
  void updateSizeCursor(SkinRecord& r, QPoint pos, const QRect& client);
  // One step of the caption-button fade.
  void fadeStep(SkinRecord& r);
  // The pointer is over a child window now: the lit button fades out.
  void pointerOnChild(SkinRecord& r);

 private:
  void onMouseMove(SkinRecord& r, QMouseEvent* e);
  void onLeftDown(SkinRecord& r, QMouseEvent* e);
  void onLeftUp(SkinRecord& r, QMouseEvent* e);
  void onMouseLeave(SkinRecord& r);
  void dragByHand(SkinRecord& r, QPoint globalPos);
  void systemCommand(SkinRecord& r, int command);
  void startFade(SkinRecord& r);
  // Draws a caption button of the record with a glow of an alpha.
  std::function<void(int, int)> glowPainter(SkinRecord& r);
  void startTrim();

  SkinWindow& skin_;
  // Sees the pointer enter child windows of attached windows.
  std::unique_ptr<QObject> childWatcher_;
  std::thread trimThread_;
  std::shared_ptr<std::atomic<bool>> trimDone_;  // set when trimThread_'s routine has ended
};

// The size of the window's screen, and of its free area (without the task
// bar).
QSize screenSize(const QWidget* w);
QSize availableScreenSize(const QWidget* w);
// Applies a record's track sizes to its window (the maximized size while
// maximized).
void applyTrackSizes(SkinRecord& r);

}  // namespace vidorra::skin
