// Following the downloads handed to aria2 from the detail page. While the
// page shows links that were sent (their items marked "已发送") and the
// window is on screen, those items show aria2's state of each download,
// asked about once a second in one request (a system.multicall of
// aria2.tellStatus) on a background task, one such request at a time.
// Nothing is asked while no sent link is shown, the detail page is not the
// page on screen, or the window is hidden or minimized. An aria2 that does
// not answer keeps the marks as they are, is never the cause of a message
// box, and is asked less and less often (twice the time after each failure,
// up to 30 seconds; back to once a second after an answer).
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

#include "app/links/aria2_client.h"

namespace vidorra {
class MainWindow;

// The mark of a download in aria2's state (UTF-8): "下载中 42%" (the share
// of the total length done, rounded down; "下载中" while the total is not
// known), "等待中", "已暂停", "已完成", "出错"; "已发送" for a download aria2
// removed or no longer knows, and for a state it does not name. Only the
// known state words and the two lengths are read: no other text of aria2's
// reaches a widget.
std::string progressMark(const aria2::DownloadStatus& status);

class DownloadFollower : public QObject {
 public:
  static constexpr int kIntervalMs = 1000;
  static constexpr int kLongestIntervalMs = 30000;
  // One question ends within this time.
  static constexpr int kCallTimeoutMs = 5000;

  // Made by the catalogue page once its handlers are installed.
  explicit DownloadFollower(MainWindow& w);
  ~DownloadFollower() override;
  DownloadFollower(const DownloadFollower&) = delete;
  DownloadFollower& operator=(const DownloadFollower&) = delete;

  // Starts or stops asking as the page and the window are now; starting
  // asks at once. Called after the shown links or their marks change; the
  // window's and the link list's showing and hiding call it themselves.
  void update();
  // Stops for good (the window closes or goes): nothing is asked any more
  // and a question under way ends at once.
  void stop();

  // Whether the asking is on, and the time between two questions now.
  bool following() const { return timer_.isActive(); }
  int intervalMs() const { return intervalMs_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Asked;
  struct Answered;
  bool wanted() const;
  void tick();
  void answered(const Answered& a);
  void failed();

  MainWindow& w_;
  QTimer timer_;
  int intervalMs_ = kIntervalMs;
  bool inFlight_ = false;
  bool stopped_ = false;
  std::shared_ptr<aria2::Cancel> cancel_;  // of the question under way
};

// The window's follower, told that the shown links or their marks changed
// (nothing before the catalogue page is installed).
void followDownloads(MainWindow& w);

}  // namespace vidorra
