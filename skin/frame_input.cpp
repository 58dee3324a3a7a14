#include "skin/frame_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include "skin/animation_clock.h"
#include "skin/draw.h"
#include "skin/frame_layout.h"
#include "skin/metrics.h"
#include "skin/skin_window.h"

namespace vidorra::skin {
namespace {

// System commands of the button actions.
constexpr int kScMinimize = 0xF020, kScMaximize = 0xF030, kScClose = 0xF060, kScRestore = 0xF120;

// Qt tells a window nothing when the pointer moves from its own area
// straight onto one of its child windows; the child gets an enter event.
// This watcher, on the application, passes those on to the skin.
class ChildEnterWatcher : public QObject {
 public:
  explicit ChildEnterWatcher(SkinWindow& skin) : skin_(skin) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Enter || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!w->isWindow()) skin_.pointerEnteredChild(w);
    return false;
  }

 private:
  SkinWindow& skin_;
};

// Whether a point of the window is the window's own area, not covered by a
// child window. A press on a child that does not take the mouse itself (a
// label, a picture, a frame, the empty part of a page) travels on to the
// window; it must neither move nor maximize it, so that the child's own
// click handling sees the whole click.
bool ownArea(const QWidget* window, QPoint pos) { return window->childAt(pos) == nullptr; }

// Whether the platform lets a window place itself. A Wayland compositor
// does not: there a move or resize happens through the compositor or not at
// all.
bool canPlaceItself() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The size of a maximized window: the screen's free area, kept within the
// window's track sizes.
QSize maximizedSize(const SkinRecord& r) {
  return availableScreenSize(r.window).boundedTo(r.maxTrack).expandedTo(r.minTrack);
}

}  // namespace

QSize screenSize(const QWidget* w) {
  QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->size() : QSize(1920, 1080);
}

QSize availableScreenSize(const QWidget* w) {
  QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry().size() : QSize(1920, 1040);
}

void applyTrackSizes(SkinRecord& r) {
  if (!r.window) return;
  const QSize maxSize = r.maximized ? maximizedSize(r) : r.maxTrack;
  r.window->setMinimumSize(r.minTrack);
  r.window->setMaximumSize(maxSize.expandedTo(r.minTrack));
}

FrameInput::FrameInput(SkinWindow& skin) : skin_(skin) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    childWatcher_ = std::make_unique<ChildEnterWatcher>(skin);
    app->installEventFilter(childWatcher_.get());
  }
}

FrameInput::~FrameInput() {
  if (childWatcher_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(childWatcher_.get());
  if (trimThread_.joinable()) trimThread_.join();
}

// --- window commands, dragging and resizing ---------------------------------

void FrameInput::systemCommand(SkinRecord& r, int command) {
  QWidget* w = r.window;
  if (!w) return;
  switch (command) {
    case kScClose: w->close(); break;
    case kScMinimize:
      r.minimized = true;
      r.needsRender = true;
      w->showMinimized();
      break;
    case kScMaximize: {
      r.maximized = true;
      r.needsRender = true;
      if (!r.restoreSize.isValid() && !r.platformMaximized) r.restoreSize = w->size();
      applyTrackSizes(r);
      const QSize target = maximizedSize(r);
      if (target == availableScreenSize(w)) {
        r.platformMaximized = true;
        w->showMaximized();
      } else {
        // The track sizes keep the window smaller than the screen: it
        // takes the largest size they allow, where it is.
        w->resize(target);
      }
      break;
    }
    case kScRestore: {
      r.minimized = false;
      r.needsRender = true;
      const bool platform = r.platformMaximized;
      r.platformMaximized = false;
      if (platform || w->isMaximized() || w->isMinimized()) w->showNormal();
      applyTrackSizes(r);
      if (!r.maximized) {
        if (!platform && r.restoreSize.isValid()) w->resize(r.restoreSize);
        r.restoreSize = {};
      }
      break;
    }
    default: break;
  }
}

void FrameInput::pressCaptionButton(SkinRecord& r, int button) {
  if (button < 1 || button > static_cast<int>(r.buttons.size())) return;
  const CaptionButton& b = r.buttons[button - 1];
  switch (b.kind) {
    case ButtonKind::Close: systemCommand(r, kScClose); break;
    case ButtonKind::Maximize:
      r.needsRender = true;
      r.minimized = false;
      r.maximized = !r.maximized;
      systemCommand(r, r.maximized ? kScMaximize : kScRestore);
      // The frame is drawn again, its button now showing the other picture,
      // also where the window keeps its size (track sizes fixed to it).
      if (r.window) r.window->update();
      break;
    case ButtonKind::Minimize:
      r.minimized = true;
      systemCommand(r, kScMinimize);
      break;
    case ButtonKind::MainMenu:
      if (r.menuHandler) r.menuHandler();
      break;
    case ButtonKind::Help:
      if (r.helpHandler) r.helpHandler();
      break;
    default:
      if (b.handler) b.handler();
      break;
  }
}

void FrameInput::beginMoveOrSize(SkinRecord& r, QPoint pos) {
  if (!r.window || !r.captionActive || inButtonRow(r, pos)) return;
  QWidget* w = r.window;
  QWindow* handle = w->windowHandle();
  const Zone z = r.resizable ? zoneAt(pos, w->size(), skin_.frameMargin) : Zone{};
  r.dragArmed = false;
  r.dragStartGlobal = w->mapToGlobal(pos);
  r.dragStartGeometry = w->geometry();
  // The compositor or window manager moves and resizes the window; by hand
  // only where it refuses (X11 without a window manager, the offscreen
  // platform) and the window may place itself.
  bool started = false;
  if (z.code) {
    w->setCursor(z.cursor);
    started = handle && handle->startSystemResize(z.edges);
  } else {
    started = handle && handle->startSystemMove();
  }
  if (!started && canPlaceItself()) r.manualEdges = z.code ? static_cast<int>(z.edges) : 0;
}

void FrameInput::updateSizeCursor(SkinRecord& r, QPoint pos, const QRect& client) {
  if (!r.window || !r.captionActive || !r.resizable || inButtonRow(r, pos)) return;
  const Zone z = zoneAt(pos, client.size(), skin_.frameMargin);
  if (z.code) r.window->setCursor(z.cursor);
  else r.window->unsetCursor();
}

// Moves or resizes the window where the platform would not, following the
// pointer from where the drag started, within the window's size limits.
void FrameInput::dragByHand(SkinRecord& r, QPoint globalPos) {
  const QPoint d = globalPos - r.dragStartGlobal;
  QRect g = r.dragStartGeometry;
  if (r.manualEdges == 0) {
    g.moveTo(g.topLeft() + d);
  } else {
    const auto edges = Qt::Edges::fromInt(r.manualEdges);
    if (edges & Qt::LeftEdge) g.setLeft(g.left() + d.x());
    if (edges & Qt::RightEdge) g.setRight(g.right() + d.x());
    if (edges & Qt::TopEdge) g.setTop(g.top() + d.y());
    if (edges & Qt::BottomEdge) g.setBottom(g.bottom() + d.y());
    const QSize s = g.size().expandedTo(r.window->minimumSize()).boundedTo(r.window->maximumSize());
    if (edges & Qt::LeftEdge) g.setLeft(g.right() - s.width() + 1);
    else g.setWidth(s.width());
    if (edges & Qt::TopEdge) g.setTop(g.bottom() - s.height() + 1);
    else g.setHeight(s.height());
  }
  r.window->setGeometry(g);
}

// --- pointer and the fade animation -----------------------------------------

std::function<void(int, int)> FrameInput::glowPainter(SkinRecord& r) {
  return [this, &r](int button, int alpha) { skin_.paintCaptionButton(r, button, nullptr, false, alpha); };
}

void FrameInput::startFade(SkinRecord& r) {
  AnimationClock::instance().start(&r, kFadeIntervalMs, [this, &r] { fadeStep(r); });
}

void FrameInput::onMouseMove(SkinRecord& r, QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (r.dragArmed) {
    // The move or resize starts only once the pointer has travelled the
    // drag distance with the button held: a press that stays put may be the
    // first half of a double click, whose second click a started move would
    // swallow.
    if (!(e->buttons() & Qt::LeftButton)) {
      r.dragArmed = false;
    } else if ((e->globalPosition().toPoint() - r.pressGlobal).manhattanLength() >=
               QGuiApplication::styleHints()->startDragDistance()) {
      beginMoveOrSize(r, r.pressPos);
    }
  }
  if (r.manualEdges >= 0 && (e->buttons() & Qt::LeftButton)) {
    dragByHand(r, e->globalPosition().toPoint());
    return;
  }
  r.mouseInside = true;
  if (r.captionActive) {
    if (inWideButtonRow(r, pos)) {
      if (!r.timerRunning) {
        startFade(r);
        r.timerRunning = true;
      }
    } else {
      r.timerRunning = false;
    }
    const int hot = hitCaptionButton(r, pos);
    const int prev = r.hotButton;
    if (prev && prev != hot) beginFadeOut(r.fadeOut, prev, kCaptionFade, glowPainter(r));
    if (hot && hot != prev) r.fadeIn = {hot, 0};
    r.hotButton = hot;
    skin_.hotButton = hot;
  }
  if (!r.maximized) updateSizeCursor(r, pos, r.window->rect());
}

void FrameInput::onLeftDown(SkinRecord& r, QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  r.fadeIn = {};
  r.dragArmed = false;
  if (!r.captionActive) return;
  if (!r.maximized && !r.minimized && !inButtonRow(r, pos) && ownArea(r.window, pos)) {
    r.dragArmed = true;
    r.pressPos = pos;
    r.pressGlobal = e->globalPosition().toPoint();
  }
  const int hot = hitCaptionButton(r, pos);
  r.hotButton = hot;
  if (hot) skin_.paintCaptionButton(r, hot, nullptr, true);
}

void FrameInput::onLeftUp(SkinRecord& r, QMouseEvent* e) {
  const bool dragging = r.manualEdges >= 0;
  r.manualEdges = -1;
  r.dragArmed = false;
  const int hot = r.hotButton;
  if (dragging || hot < 1 || hot > static_cast<int>(r.buttons.size()) || !r.captionActive) return;
  // Redraw the button in its hover state, then act.
  const bool over = hitCaptionButton(r, e->position().toPoint()) == hot;
  skin_.paintCaptionButton(r, hot, nullptr, false, over ? kCaptionFade.topAlpha : 0);
  pressCaptionButton(r, hot);
}

void FrameInput::onMouseLeave(SkinRecord& r) {
  r.mouseInside = false;
  if (!r.hotButton || !r.captionActive) return;
  if (r.fadeIn.step < kCaptionFade.steps && r.fadeOut.step < kCaptionFade.steps) {
    if (r.fadeOut.button) skin_.paintCaptionButton(r, r.fadeOut.button, nullptr, false, 0);
    r.fadeIn = {};
  }
  r.fadeOut = {r.hotButton, 0};
  r.hotButton = 0;
}

// The pointer is over a child window now, so no longer over the button
// row: the lit button fades out and the fade ends after it.
void FrameInput::pointerOnChild(SkinRecord& r) {
  r.timerRunning = false;
  if (!r.hotButton || !r.captionActive) return;
  beginFadeOut(r.fadeOut, r.hotButton, kCaptionFade, glowPainter(r));
  r.fadeIn = {};
  r.hotButton = 0;
  skin_.hotButton = 0;
  if (!AnimationClock::instance().isRunning(&r) && r.window) startFade(r);
}

void FrameInput::fadeStep(SkinRecord& r) {
  stepCrossFade(r.fadeIn, r.fadeOut, kCaptionFade, glowPainter(r));
  if ((!r.mouseInside || !r.timerRunning) && !fadeRunning(r.fadeOut, kCaptionFade)) {
    AnimationClock::instance().stop(&r);
    r.timerRunning = false;
    r.hotButton = 0;
    r.fadeIn = {};
    r.fadeOut = {};
  }
}

// --- the window procedure --------------------------------------------------

void FrameInput::startTrim() {
  // The window thread never waits for a trim: while the last one still
  // runs, it does the work this one would do.
  if (trimThread_.joinable()) {
    if (!trimDone_->load()) return;
    trimThread_.join();
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  trimDone_ = done;
  trimThread_ = std::thread([routine = skin_.trimRoutine, done] {
    if (routine) routine();
    done->store(true);
  });
}

bool FrameInput::handle(SkinRecord& r, QEvent* e) {
  QWidget* window = r.window;
  switch (e->type()) {
    case QEvent::Show:
      if (r.minimized) r.minimized = false;
      else skin_.renderFrame(r, true);
      break;
    case QEvent::WindowStateChange:
      // A restore through the platform (task bar, window manager).
      if (!(window->windowState() & Qt::WindowMinimized)) r.minimized = false;
      if (!(window->windowState() & Qt::WindowMaximized) && r.maximized && r.platformMaximized &&
          !(window->windowState() & Qt::WindowMinimized)) {
        r.maximized = false;
        r.platformMaximized = false;
        r.restoreSize = {};
        r.needsRender = true;
        applyTrackSizes(r);
      }
      break;
    case QEvent::Paint: {
      if (r.minimized && window->isMinimized()) return true;
      const qreal dpr = r.deviceScale > 0 ? r.deviceScale : window->devicePixelRatioF();
      if (r.needsRender || r.frame.isNull() || r.frame.devicePixelRatio() != dpr ||
          r.frame.size() != deviceSize(window->size(), dpr))
        skin_.renderFrame(r, false);
      QPainter p(window);
      skin_.presentFrame(r, p, static_cast<QPaintEvent*>(e)->rect());
      return true;
    }
    case QEvent::Resize:
      r.hotButton = 0;
      if (skin_.firstSize) {
        r.needsRender = false;
        skin_.firstSize = false;
      } else {
        r.needsRender = true;
      }
      skin_.layoutPages(r);
      layoutCaptionButtons(r);
      layoutStatusBar(r, window->size(), skin_.frameMargin);
      break;
    case QEvent::WindowTitleChange:
      if (r.showCaptionText && r.captionActive && !r.frame.isNull() && !r.needsRender)
        skin_.paintCaption(r, nullptr, true, window->windowTitle());
      break;
    case QEvent::MouseMove: onMouseMove(r, static_cast<QMouseEvent*>(e)); break;
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) onLeftDown(r, static_cast<QMouseEvent*>(e));
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) onLeftUp(r, static_cast<QMouseEvent*>(e));
      break;
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(e);
      // On a caption button the second press of a double click is one more
      // press of that button (two clicks), never the caption's maximize as
      // well.
      if (me->button() == Qt::LeftButton && hitCaptionButton(r, me->position().toPoint()) != 0) {
        onLeftDown(r, me);
        break;
      }
      r.dragArmed = false;
      // Only the caption zone that no child window covers toggles.
      if (me->button() == Qt::LeftButton && me->position().y() <= r.captionHeight && r.resizable &&
          ownArea(window, me->position().toPoint())) {
        r.manualEdges = -1;
        if (const int b = findMaximizeButton(r)) pressCaptionButton(r, b);
      }
      break;
    }
    case QEvent::Enter:
    case QEvent::HoverEnter: r.mouseInside = true; break;
    case QEvent::Leave: onMouseLeave(r); break;
    case QEvent::WindowDeactivate: startTrim(); break;
    default: break;
  }
  return false;
}

}  // namespace vidorra::skin
