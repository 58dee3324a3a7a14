// The window's side of the desktop: addresses handed over by a launch or
// another program (single_copy.h), and the clipboard watch the person can
// turn on in the main menu ("监视剪贴板", setting WatchClipboard): when the
// window becomes active and the clipboard holds an entry address or a
// download link not offered before, the status bar offers it and Enter
// opens it. The clipboard is read at that moment only, never in the
// background, and nothing is opened without the person's key.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <set>
#include <string>

#include "app/gui/window/window_page.h"

class QAction;

namespace vidorra {
namespace desktop {
struct Request;
}

class DesktopPage : public WindowPage {
 public:
  // The page of a window made by makeMainWindow; null for another window.
  static DesktopPage* of(MainWindow& w);

  void install(MainWindow& w) override;

  bool watchingClipboard() const { return watchClipboard_; }
  // Turns the watch on or off and keeps the choice in the user's settings
  // file; an error box when it cannot be kept (the choice holds for this run).
  void setWatchingClipboard(MainWindow& w, bool on);

  // The window became active: looks at the clipboard once when watching.
  void windowActivated(MainWindow& w);
  // The address the status bar offers now (UTF-8); empty when none.
  const QString& offered() const { return offered_; }
  // Opens the offered address (Enter); false when none is offered.
  bool openOffered(MainWindow& w);
  void dropOffer(MainWindow& w);

 private:
  QAction* toggle_ = nullptr;
  bool watchClipboard_ = false;
  QString offered_;
  std::set<QString> offeredBefore_;
};

// A launch's request: raises the window (with the launch's activation
// token on Wayland) and opens its addresses.
void handleLaunchRequest(MainWindow& w, const desktop::Request& request);

// Opens addresses from outside (UTF-8): download links are added, ticked, to
// the detail page's link list and the page is shown; an entry address of the
// catalogue site opens that entry as a double click on its row does; every
// other address is named in one message and nothing of it is loaded. Waits
// for a running list or detail load to end first.
void openAddresses(MainWindow& w, const QStringList& addresses);

}  // namespace vidorra
