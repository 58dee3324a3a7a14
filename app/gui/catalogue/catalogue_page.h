// The catalogue's list and detail pages as one page of the main window. It
// installs their handlers (catalogue_handlers.h) and keeps what they share
// while the window lives: the loads running now, the list filter, the send
// to aria2 under way, the folder links were last saved to and the status
// bar's version text.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/catalogue/list_filter.h"
#include "app/gui/window/window_page.h"
#include "app/links/aria2_client.h"
#include "web/http/visit_page.h"

namespace vidorra {

// The loads of the window's list and detail pages. Loads nest: while one
// waits for its page the window handles events, and a handler may start
// another. The first load to start keeps the buttons that start a load
// disabled (the two paging buttons and the load button, which keeps its
// caption; the load button's own handler writes that) until the last one
// ends: a load started during the wait of a first one would nest inside it,
// and the list would end up with the rows of two pages. Every running load
// carries a cancel of its own; Esc and "取消加载" cancel them all, and the
// waits unwind innermost first.
class LoadControl {
 public:
  explicit LoadControl(MainWindow& w) : w_(w) {}
  bool running() const { return !loads_.empty(); }

  // Cancels every running load; false when none ran.
  bool cancelAll();

  // A load begins and ends (LoadScope in catalogue_handlers.cpp).
  void enter(std::shared_ptr<VisitCancel> cancel);
  void leave(const VisitCancel* cancel);

 private:
  void setButtonsOff(bool off);

  MainWindow& w_;
  std::vector<std::shared_ptr<VisitCancel>> loads_;
};

// The send to aria2 under way, if any: the window's close ends it at once.
// Shared with the send's task.
struct Aria2SendState {
  std::mutex mutex;
  std::shared_ptr<aria2::Cancel> cancel;
};

// What the detail page's link list holds of each link beside its address
// (programState().downloadLinks, in the same order).
struct ShownLink {
  std::string item;          // GBK: the item's text, without a mark after it
  std::string entryAddress;  // GBK: the full address of the entry page it came from
  std::string entryTitle;    // GBK: that entry's title (empty when not known)
  // Shown after the item's text (UTF-8; empty for none): what a check
  // found ("✓ 1.2 MB"), and "已发送" for an address aria2 was given, which
  // becomes aria2's state of that download while the page follows it
  // ("下载中 42%", "已完成", "出错"; download_progress.h).
  std::string checkMark;
  std::string sentMark;
  // The latest send of the link to aria2: aria2's download id and the RPC
  // address it went to (both empty when the link was not sent).
  std::string gid;
  std::string sentTo;
};

class DownloadFollower;

class CataloguePage : public WindowPage {
 public:
  CataloguePage();
  ~CataloguePage() override;

  // The page of a window made by makeMainWindow (which always has one).
  static CataloguePage& of(MainWindow& w);

  void install(MainWindow& w) override;
  void windowGoing(MainWindow& w) override;

  LoadControl& loads() { return *loads_; }
  // Null until the page is installed.
  ListFilter* listFilter() { return listFilter_.get(); }
  void setListFilter(std::unique_ptr<ListFilter> filter);
  Aria2SendState& aria2Send() { return aria2Send_; }
  // Where the save dialog opens: the home folder until links were saved.
  QString& lastSaveFolder() { return lastSaveFolder_; }
  // The links the detail page shows; emptied with the page.
  std::vector<ShownLink>& shownLinks() { return shownLinks_; }
  // Counts up each time the link list is emptied: a task that ends later
  // marks the items only while it is unchanged.
  std::uint64_t& shownGeneration() { return shownGeneration_; }
  // Follows aria2's state of the shown links that were sent; null until
  // the page is installed.
  DownloadFollower* downloadFollower() { return downloadFollower_.get(); }

 private:
  std::optional<LoadControl> loads_;
  std::unique_ptr<ListFilter> listFilter_;
  Aria2SendState aria2Send_;
  QString lastSaveFolder_;
  std::vector<ShownLink> shownLinks_;
  std::uint64_t shownGeneration_ = 0;
  std::unique_ptr<DownloadFollower> downloadFollower_;
};

}  // namespace vidorra
