// Desktop notifications for long work that ends while the person looks
// elsewhere. One call from the window code; the rest (the timing rule, the
// bus) stays here.
#pragma once

#include <chrono>
#include <string>

class QWidget;

namespace vidorra::desktop {

// Work that shows a notification when it ends: it ran longer than this.
inline constexpr std::chrono::milliseconds kNotifyAfter{2000};

// Notes when a piece of work starts.
class WorkClock {
 public:
  WorkClock() : start_(std::chrono::steady_clock::now()) {}
  explicit WorkClock(std::chrono::steady_clock::time_point start) : start_(start) {}
  std::chrono::steady_clock::duration elapsed() const { return std::chrono::steady_clock::now() - start_; }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Work of `window` has ended: when it ran longer than kNotifyAfter and the
// window is not the active one, one desktop notification (the
// org.freedesktop.Notifications service on the session bus; app name
// Vidorra, the program's icon) says what ended (`summary`) and its counts
// (`body`); both GBK, sent as plain text. Without a session bus or a
// notification service nothing happens; the call never waits for an
// answer. Any thread.
void workEnded(QWidget* window, const WorkClock& clock, const std::string& summaryGbk, const std::string& bodyGbk);

// Sends the notification without the rules above (UTF-8 texts); false when
// there is no session bus to send it on.
bool notify(const std::string& summaryUtf8, const std::string& bodyUtf8);

}  // namespace vidorra::desktop
