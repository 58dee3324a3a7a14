// The suggestion page: its form (reset, submit) and the decoration drawn
// in the animation object behind it.
#pragma once

#include <QObject>
#include <QPixmap>

class QWidget;

namespace vidorra {
class MainWindow;

// Empties the typed fields; the chosen category stays.
void resetSuggestionForm(MainWindow& w);

// Starts the background task that sizes the animation object to its box
// and places it there at 0,0, shown. False when the task could not start.
bool startAnimationSetupTask(MainWindow& w);

// A calm decoration drawn into a widget: a soft sky gradient with a few
// translucent bubbles drifting upwards and a slow wave along the bottom.
// It draws only while the widget can be seen: it runs on the animation
// clock while the widget is visible in a window that is not minimised, and
// stops as soon as either changes. Its time is the clock's.
class SuggestionAnimation : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFrameIntervalMs = 100;  // ten frames a second

  // Draws into `target` from now on; owned by it.
  explicit SuggestionAnimation(QWidget* target);
  ~SuggestionAnimation() override;

  bool running() const;
  long long framesDrawn() const { return frames_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateRunning();
  void paint();

  QWidget* target_;
  QWidget* window_;
  qint64 start_ = 0;  // clock time of the first frame
  QPixmap background_;
  long long frames_ = 0;
};

}  // namespace vidorra
