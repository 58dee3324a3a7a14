/*
 * Provides the suggestion form's reset, the task that fits the animation object to its box, and
 * the decoration drawn in that object. SuggestionAnimation filters events of the object and of its
 * top-level window. It answers the object's paint events with its own drawing. Show, hide, resize
 * and window-state events decide whether it is registered with the shared animation clock, which
 * repaints the object every 100 ms. Each frame is a cached background plus waves and bubbles
 * placed from the seconds since construction.
 */
#include "app/gui/service/suggestion_page.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWidget>

#include <array>
#include <cmath>

#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "skin/animation_clock.h"

namespace vidorra {
namespace {

// Holds only fixed parameters: paint derives a bubble's place at any moment from these and the
// time, so no per-bubble state survives between frames.
struct Bubble {
  double x;       // centre across the area, 0..1
  double radius;  // pixels
  double speed;   // pixels a second upwards
  double phase;   // 0..1: where in its climb it starts, and its sway
};

// Fixed bubbles: the same calm picture every time.
constexpr std::array<Bubble, 9> kBubbles = {{
    {0.08, 10, 14, 0.10},
    {0.19, 6, 20, 0.55},
    {0.31, 14, 10, 0.80},
    {0.43, 8, 17, 0.30},
    {0.55, 5, 23, 0.05},
    {0.64, 12, 12, 0.65},
    {0.76, 7, 19, 0.45},
    {0.86, 16, 9, 0.20},
    {0.94, 6, 21, 0.90},
}};

// Draws the still part of every frame: a vertical gradient filling the whole pixmap, then a white
// glow that fades to transparent. paint caches the result and rebuilds it only when the size
// changes.
QPixmap makeBackground(QSize size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0.0, QColor(0xF4, 0xF9, 0xFE));
  sky.setColorAt(0.6, QColor(0xDD, 0xEC, 0xF8));
  sky.setColorAt(1.0, QColor(0xC6, 0xDD, 0xF1));
  p.fillRect(pixmap.rect(), sky);
  // A soft light in the upper left.
  QRadialGradient glow(size.width() * 0.22, size.height() * 0.18, size.height() * 0.55);
  glow.setColorAt(0.0, QColor(255, 255, 255, 150));
  glow.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawRect(pixmap.rect());
  return pixmap;
}

}  // namespace

// Each of the five typed fields gets an empty text; no other control is touched.
void resetSuggestionForm(MainWindow& w) {
  ui::setText(w.意见提交_昵称, {});
  ui::setText(w.意见提交_QQ号码, {});
  ui::setText(w.意见提交_邮箱地址, {});
  ui::setText(w.意见提交_意见描述, {});
  ui::setText(w.意见提交_验证码, {});
}

// The returned value only reports whether ui::startTask started the task, not whether the object
// has been placed yet.
bool startAnimationSetupTask(MainWindow& w) {
  return ui::startTask(w, [](MainWindow& win) {
    // The steps run together on the window thread: nothing changes the
    // box between them.
    ui::onUiThread([&win] {
      QWidget* box = win.意见提交_动画框;
      QWidget* object = win.意见提交_动画物体;
      ui::setHeight(object, ui::height(box));
      ui::setWidth(object, ui::width(box));
      ui::placeAnimationObject(box, object, 0, 0);
    });
  });
}

// The window's events are filtered too, because minimising changes the window's state rather than
// the target's. When the target is itself the window, one filter serves both. start_ is set before
// updateRunning, so the first frame's time is near zero.
SuggestionAnimation::SuggestionAnimation(QWidget* target)
    : QObject(target), target_(target), window_(target->window()) {
  setObjectName(QStringLiteral("suggestionAnimation"));
  // Every frame covers the whole widget, so nothing behind it is drawn.
  target_->setAttribute(Qt::WA_OpaquePaintEvent);
  target_->installEventFilter(this);
  if (window_ != target_) window_->installEventFilter(this);
  start_ = skin::AnimationClock::instance().elapsedMs();
  updateRunning();
}

// Unregisters from the clock, because the clock's callback captures this.
SuggestionAnimation::~SuggestionAnimation() { skin::AnimationClock::instance().stop(this); }

bool SuggestionAnimation::running() const { return skin::AnimationClock::instance().isRunning(this); }

// Checking running() first makes the call do nothing when the clock state already matches what the
// widget needs.
void SuggestionAnimation::updateRunning() {
  const bool shown = target_->isVisible() && target_->width() > 1 && target_->height() > 1 &&
                     !(target_->window()->windowState() & Qt::WindowMinimized);
  skin::AnimationClock& clock = skin::AnimationClock::instance();
  if (shown && !running()) clock.start(this, kFrameIntervalMs, [this] { target_->update(); });
  if (!shown && running()) clock.stop(this);
}

// A paint of the target returns true, so the widget's own painting does not run after this one. A
// resize of the target drops the cached background. Every event still reaches the base filter
// unless it was consumed here.
bool SuggestionAnimation::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint:
      if (watched == target_) {
        paint();
        return true;
      }
      break;
    case QEvent::Resize:
      if (watched == target_) background_ = QPixmap();
      updateRunning();
      break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange: updateRunning(); break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void SuggestionAnimation::paint() {
  const QSize size = target_->size();
  if (size.isEmpty()) return;
  if (background_.size() != size) background_ = makeBackground(size);
  ++frames_;

  // Elapsed milliseconds become seconds, e.g. 2500 ms gives t = 2.5.
  const double t = static_cast<double>(skin::AnimationClock::instance().elapsedMs() - start_) / 1000.0;
  const double w = size.width(), h = size.height();
  QPainter p(target_);
  p.drawPixmap(0, 0, background_);
  p.setRenderHint(QPainter::Antialiasing);

  // Two slow waves along the bottom.
  for (int layer = 0; layer < 2; ++layer) {
    // The front layer sits at 80% of the height with amplitude 7 and drifts one way. The back
    // layer sits at 86% with amplitude 5 and drifts the other way. Adding the layer number to the
    // angle keeps the two from lining up.
    const double base = h * (layer == 0 ? 0.80 : 0.86);
    const double amplitude = layer == 0 ? 7.0 : 5.0;
    const double shift = t * (layer == 0 ? 0.45 : -0.30);
    QPainterPath wave(QPointF(0, h));
    constexpr int kSteps = 24;
    for (int i = 0; i <= kSteps; ++i) {
      const double x = w * i / kSteps;
      // x/w runs 0..1, so each wave spans 1.5 periods over 25 points. At i = 12, x is w/2 and the
      // angle is 1.5π plus the shift.
      wave.lineTo(x, base + amplitude * std::sin(x / w * 2 * M_PI * 1.5 + shift + layer));
    }
    // The path began at the bottom-left corner, so closing at the bottom-right fills everything
    // below the wave.
    wave.lineTo(w, h);
    wave.closeSubpath();
    p.fillPath(wave, layer == 0 ? QColor(0x8F, 0xBE, 0xE6, 70) : QColor(0x5E, 0x9E, 0xD6, 80));
  }

  // Bubbles rising and swaying a little; each starts again below the
  // bottom once it has left at the top.
  const QPen rim(QColor(255, 255, 255, 170), 1.2);
  for (const Bubble& b : kBubbles) {
    const double climb = h + 4 * b.radius;
    // The climb runs from 2r below the bottom edge to 2r above the top, so a bubble appears and
    // leaves unseen. For h = 200 and the first bubble (r 10, speed 14, phase 0.10), climb is 240.
    // At t = 0, y = 220 − 24 = 196. At t = 10, fmod(164, 240) = 164 and y = 56.
    const double y = h + 2 * b.radius - std::fmod(t * b.speed + b.phase * climb, climb);
    // The sway is ±10 px, with a period of about 9 s (2π/0.7), offset per bubble by its phase.
    const double x = b.x * w + 10 * std::sin(t * 0.7 + b.phase * 2 * M_PI);
    p.setPen(rim);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QPointF(x, y), b.radius, b.radius);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    // The highlight is a quarter-radius dot, moved up and left by 0.35 of the radius.
    p.drawEllipse(QPointF(x - b.radius * 0.35, y - b.radius * 0.35), b.radius * 0.25, b.radius * 0.25);
  }
}

}  // namespace vidorra
