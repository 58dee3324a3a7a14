// aria2's state of the shown links that were sent, asked on a timer.
#include "app/gui/links/download_progress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/gui/catalogue/catalogue_page.h"
#include "app/gui/catalogue/link_harvest.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/links/aria2_rpc.h"
#include "web/config/paths.h"

namespace vidorra {

std::string progressMark(const aria2::DownloadStatus& s) {
  if (s.state == "active") {
    const std::optional<int> percent = aria2::percentDone(s);
    return percent ? "下载中 " + std::to_string(*percent) + "%" : std::string("下载中");
  }
  if (s.state == "waiting") return "等待中";
  if (s.state == "paused") return "已暂停";
  if (s.state == "complete") return "已完成";
  if (s.state == "error") return "出错";
  return "已发送";  // removed, unknown, or a word aria2 does not use
}

namespace {

// A shown link whose download is followed: marked sent, with aria2's id.
bool followed(const ShownLink& s) { return !s.sentMark.empty() && aria2::isGid(s.gid); }

}  // namespace

// One link asked about: its item and the send it stands for.
struct DownloadFollower::Asked {
  std::size_t index = 0;
  std::string gid;
  std::string sentTo;
};

// What a question found, for the window thread.
struct DownloadFollower::Answered {
  std::uint64_t generation = 0;
  bool failed = false;
  std::vector<Asked> asked;  // those that went to aria2, in the question's order
  std::vector<aria2::DownloadStatus> each;
};

DownloadFollower::DownloadFollower(MainWindow& w) : w_(w) {
  timer_.setInterval(intervalMs_);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  // Showing and hiding the window or the link list (the detail page's tab,
  // the window's tab) decides whether to ask; the decision waits for the
  // change to be complete.
  w.installEventFilter(this);
  w.读_选择列表框_下载链接->installEventFilter(this);
  QPointer<DownloadFollower> self(this);
  ui::onClose(&w, [self] {
    if (self) self->stop();
  });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { stop(); });
}

DownloadFollower::~DownloadFollower() { stop(); }

bool DownloadFollower::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      QMetaObject::invokeMethod(
          this, [this] { update(); }, Qt::QueuedConnection);
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

bool DownloadFollower::wanted() const {
  if (stopped_ || w_.closed() || !w_.isVisible() || w_.isMinimized()) return false;
  // Visible only while its tab page and the window's are the ones shown.
  if (!w_.读_选择列表框_下载链接->isVisible()) return false;
  const std::vector<ShownLink>& shown = CataloguePage::of(w_).shownLinks();
  return std::any_of(shown.begin(), shown.end(), followed);
}

void DownloadFollower::update() {
  if (!wanted()) {
    timer_.stop();
    return;
  }
  if (timer_.isActive()) return;
  timer_.start(intervalMs_);
  QMetaObject::invokeMethod(
      this, [this] { tick(); }, Qt::QueuedConnection);
}

void DownloadFollower::stop() {
  stopped_ = true;
  timer_.stop();
  if (cancel_) cancel_->cancel();
}

void DownloadFollower::tick() {
  if (inFlight_) return;  // the last question is still under way: this tick is skipped
  if (!wanted()) {
    timer_.stop();
    return;
  }
  CataloguePage& page = CataloguePage::of(w_);
  std::vector<Asked> asked;
  const std::vector<ShownLink>& shown = page.shownLinks();
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (followed(shown[i])) asked.push_back({i, shown[i].gid, shown[i].sentTo});
  // The same settings and secret file the window's send uses, read on the
  // task: aria2's address may have changed since the links were sent.
  std::vector<std::string> files = paths::settingsFiles();
  const std::uint64_t generation = page.shownGeneration();
  auto cancel = std::make_shared<aria2::Cancel>();
  cancel_ = cancel;
  inFlight_ = true;
  const bool started =
      ui::startTask(w_, [asked = std::move(asked), files = std::move(files), generation, cancel](MainWindow& win) {
        Answered a;
        a.generation = generation;
        const aria2::Connection c = aria2::connectionFromSettings(files);
        std::vector<std::string> gids;
        for (const Asked& one : asked)
          if (one.sentTo == c.options.rpcAddress) {
            a.asked.push_back(one);
            gids.push_back(one.gid);
          }
        if (!gids.empty()) {
          // An address, secret file or plain-http send that would be
          // refused asks nothing: the marks stay until the settings change.
          if (!c.ok()) {
            a.failed = true;
          } else {
            aria2::StatusReport report = aria2::tellStatuses(c.options.rpcAddress, c.options.secret, gids, cancel.get(),
                                                             kCallTimeoutMs, c.options.plainHttpAllowed);
            a.failed = report.failure != aria2::Failure::none || report.each.size() != gids.size();
            if (!a.failed) a.each = std::move(report.each);
          }
        }
        ui::onUiThread([&] {
          if (DownloadFollower* f = CataloguePage::of(win).downloadFollower()) f->answered(a);
        });
      });
  if (!started) {
    inFlight_ = false;
    cancel_.reset();
    failed();
  }
}

void DownloadFollower::failed() {
  intervalMs_ = std::min(intervalMs_ * 2, kLongestIntervalMs);
  if (timer_.isActive() && timer_.interval() != intervalMs_) timer_.start(intervalMs_);
}

void DownloadFollower::answered(const Answered& a) {
  inFlight_ = false;
  cancel_.reset();
  if (stopped_) return;
  if (a.failed) {
    // The marks stay as they are; the next question comes later.
    failed();
    return;
  }
  if (!a.asked.empty() && intervalMs_ != kIntervalMs) {
    intervalMs_ = kIntervalMs;
    if (timer_.isActive()) timer_.start(intervalMs_);
  }
  CataloguePage& page = CataloguePage::of(w_);
  // The list was emptied meanwhile: its items are others now.
  if (page.shownGeneration() == a.generation) {
    std::vector<ShownLink>& shown = page.shownLinks();
    for (std::size_t k = 0; k < a.asked.size() && k < a.each.size(); ++k) {
      const std::size_t i = a.asked[k].index;
      // A link sent again meanwhile is another download.
      if (i >= shown.size() || shown[i].gid != a.asked[k].gid || shown[i].sentMark.empty()) continue;
      std::string mark = progressMark(a.each[k]);
      if (mark == shown[i].sentMark) continue;
      shown[i].sentMark = std::move(mark);
      showLinkMarks(w_, static_cast<int>(i));
    }
  }
  update();
}

void followDownloads(MainWindow& w) {
  if (DownloadFollower* f = CataloguePage::of(w).downloadFollower()) f->update();
}

}  // namespace vidorra
