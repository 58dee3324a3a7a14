#include "skin/animation_clock.h"

#include <QTimerEvent>

#include <algorithm>

namespace vidorra::skin {

AnimationClock& AnimationClock::instance() {
  // Never destroyed: animations of objects that outlive the application
  // object stop on a clock that is still there.
  static auto* clock = new AnimationClock;
  return *clock;
}

AnimationClock::AnimationClock() { wall_.start(); }

qint64 AnimationClock::elapsedMs() const { return manual_ ? manualTime_ : wall_.elapsed(); }

void AnimationClock::start(const void* owner, int intervalMs, Step step) {
  intervalMs = std::max(1, intervalMs);
  auto it =
      std::find_if(animations_.begin(), animations_.end(), [owner](const Animation& a) { return a.owner == owner; });
  if (it != animations_.end()) {
    it->intervalMs = intervalMs;
    it->step = std::move(step);
  } else {
    animations_.push_back({owner, intervalMs, std::move(step), elapsedMs()});
  }
  retime();
}

void AnimationClock::stop(const void* owner) {
  const auto before = animations_.size();
  std::erase_if(animations_, [owner](const Animation& a) { return a.owner == owner; });
  if (animations_.size() != before) retime();
}

bool AnimationClock::isRunning(const void* owner) const {
  return std::any_of(animations_.begin(), animations_.end(), [owner](const Animation& a) { return a.owner == owner; });
}

void AnimationClock::retime() {
  int shortest = 0;
  for (const Animation& a : animations_) shortest = shortest ? std::min(shortest, a.intervalMs) : a.intervalMs;
  if (shortest == 0 || manual_) {
    timer_.stop();
    interval_ = shortest;
    return;
  }
  if (shortest != interval_ || !timer_.isActive()) timer_.start(shortest, Qt::CoarseTimer, this);
  interval_ = shortest;
}

void AnimationClock::stepDue(qint64 now, bool all) {
  // A step may start or stop animations (its own among them): each is
  // looked up again before it runs.
  std::vector<const void*> owners;
  owners.reserve(animations_.size());
  for (const Animation& a : animations_) owners.push_back(a.owner);
  for (const void* owner : owners) {
    auto it =
        std::find_if(animations_.begin(), animations_.end(), [owner](const Animation& a) { return a.owner == owner; });
    if (it == animations_.end()) continue;
    // A timer may fire a little early: an animation is due from half a
    // tick before its interval is over.
    if (!all && now - it->lastStep < it->intervalMs - interval_ / 2) continue;
    it->lastStep = now;
    const Step step = it->step;
    if (step) step();
  }
}

void AnimationClock::timerEvent(QTimerEvent* e) {
  if (e->timerId() != timer_.timerId()) return QObject::timerEvent(e);
  stepDue(wall_.elapsed(), false);
}

void AnimationClock::setManual(bool manual) {
  if (manual == manual_) return;
  if (manual) manualTime_ = wall_.elapsed();
  manual_ = manual;
  // Back on the wall clock, every animation counts its interval from now.
  if (!manual)
    for (Animation& a : animations_) a.lastStep = wall_.elapsed();
  retime();
}

void AnimationClock::step() {
  manualTime_ += interval_;
  stepDue(manualTime_, true);
}

void AnimationClock::advance(int ms) {
  for (int left = ms; interval_ > 0 && left >= interval_; left -= interval_) {
    manualTime_ += interval_;
    stepDue(manualTime_, false);
  }
}

}  // namespace vidorra::skin
