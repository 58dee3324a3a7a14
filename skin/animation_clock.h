// The one clock behind every animation of the program: the caption-button
// fades, the navigation bar's hover fades and the suggestion page's
// decoration. An animation starts on the clock with the interval it needs
// and a step; the clock's timer runs only while some animation runs, at
// the shortest interval among them, and steps each animation at its own
// rate. No timer runs when nothing moves.
//
// Tests switch the clock to manual: its timer never runs, and step()
// steps every running animation by hand and moves the clock's time on.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <vector>

namespace vidorra::skin {

class AnimationClock : public QObject {
 public:
  using Step = std::function<void()>;

  // The process's clock (made on first use, on the window thread).
  static AnimationClock& instance();

  // Starts (or restarts with a new interval and step) the animation of an
  // owner; it runs until stopped.
  void start(const void* owner, int intervalMs, Step step);
  void stop(const void* owner);
  bool isRunning(const void* owner) const;
  // The timer runs (never while manual), and its interval.
  bool ticking() const { return timer_.isActive(); }
  int interval() const { return interval_; }

  // Time of the animations in milliseconds: the wall clock, or while
  // manual the time the steps have moved it on.
  qint64 elapsedMs() const;

  // Tests: the timer stops while manual; step() steps every running
  // animation once and moves the time on by the shortest interval;
  // advance() moves the time on tick by tick as the timer would, stepping
  // each animation at its own rate.
  void setManual(bool manual);
  bool manual() const { return manual_; }
  void step();
  void advance(int ms);

 protected:
  void timerEvent(QTimerEvent* e) override;

 private:
  AnimationClock();
  struct Animation {
    const void* owner;
    int intervalMs;
    Step step;
    qint64 lastStep;
  };
  // Starts, stops or re-times the timer after the set of animations changed.
  void retime();
  // Steps the animations that are due at time now (all of them when all).
  void stepDue(qint64 now, bool all);

  std::vector<Animation> animations_;
  QBasicTimer timer_;
  int interval_ = 0;
  QElapsedTimer wall_;
  bool manual_ = false;
  qint64 manualTime_ = 0;
};

}  // namespace vidorra::skin
