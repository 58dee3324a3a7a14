/*
 * Tracks the window's running list and detail loads and keeps the paging and load buttons disabled
 * from the first load's start to the last one's end. CataloguePage creates that tracker, installs
 * the catalogue handlers and the download follower, and is found per window through of(). loads()
 * may only be used after install, because the tracker is built there.
 */
#include "app/gui/catalogue/catalogue_page.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/gui/catalogue/catalogue_handlers.h"
#include "app/gui/links/download_progress.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"

namespace vidorra {

bool LoadControl::cancelAll() {
  if (loads_.empty()) return false;
  // A copy: a cancelled wait may end a load (and change the list) at once.
  const std::vector<std::shared_ptr<VisitCancel>> loads = loads_;
  for (const auto& l : loads) l->cancel();
  return true;
}

void LoadControl::enter(std::shared_ptr<VisitCancel> cancel) {
  loads_.push_back(std::move(cancel));
  // Only the first nested load disables the buttons: with two loads the size goes 1 then 2, and
  // the inner load's leave leaves 1, so the buttons stay off.
  if (loads_.size() == 1) setButtonsOff(true);
}

void LoadControl::leave(const VisitCancel* cancel) {
  // Removes every entry holding this cancel; an unknown pointer removes nothing.
  loads_.erase(std::remove_if(loads_.begin(), loads_.end(), [&](const auto& l) { return l.get() == cancel; }),
               loads_.end());
  if (loads_.empty()) setButtonsOff(false);
}

void LoadControl::setButtonsOff(bool off) {
  ui::setDisabled(w_.按钮_上一页, off);
  ui::setDisabled(w_.按钮_下一页, off);
  ui::setDisabled(w_.按钮_加载, off);
}

CataloguePage::CataloguePage() : lastSaveFolder_(QDir::homePath()) {}

CataloguePage::~CataloguePage() = default;

CataloguePage& CataloguePage::of(MainWindow& w) {
  CataloguePage* page = w.page<CataloguePage>();
  if (!page) {
    // Only a window made without makeMainWindow lacks it: a fault of the
    // program, not of its input.
    std::fputs("vidorra: the main window has no catalogue page\n", stderr);
    std::abort();
  }
  return *page;
}

void CataloguePage::install(MainWindow& w) {
  // The tracker is built before the handlers are installed.
  loads_.emplace(w);
  installCatalogueHandlers(w);
  downloadFollower_ = std::make_unique<DownloadFollower>(w);
}

void CataloguePage::windowGoing(MainWindow& w) {
  (void)w;
  // Before install the follower is null, so nothing is stopped.
  if (downloadFollower_) downloadFollower_->stop();
}

void CataloguePage::setListFilter(std::unique_ptr<ListFilter> filter) { listFilter_ = std::move(filter); }

}  // namespace vidorra
