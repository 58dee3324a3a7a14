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

#include <cstddef>
#include <set>
#include <string>

#include "app/gui/window/window_page.h"

class QAction;

namespace vidorra {
namespace desktop {
class ApplicationService;
struct Request;
}  // namespace desktop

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

  // True while the message about a hand-over's unopened addresses is open:
  // later hand-overs wait and are handled together once it is closed.
  bool showingMessage() const { return showingMessage_; }

 private:
  friend void openAddresses(MainWindow& w, const QStringList& addresses, std::size_t turnedAway);

  QAction* toggle_ = nullptr;
  bool watchClipboard_ = false;
  QString offered_;
  std::set<QString> offeredBefore_;
  bool showingMessage_ = false;
  // The message said that the link list is full; said again only after
  // the list had room.
  bool listFullSaid_ = false;
};

// A launch's request: raises the window (with the launch's activation
// token on Wayland) and opens its addresses.
void handleLaunchRequest(MainWindow& w, const desktop::Request& request);

// Hands the service's requests to the window from now on, whenever no load
// runs and no hand-over's message is open.
void serveLaunchRequests(desktop::ApplicationService& service, MainWindow& w);

// Opens addresses from outside (UTF-8): download links are added, ticked, to
// the detail page's link list (until it holds desktop::kMaxLinkListRows
// rows) and the page is shown; an entry address of the catalogue site opens
// that entry as a double click on its row does. One message names every
// other address (nothing of it is loaded) and counts the links the full list
// left out and the `turnedAway` addresses the window did not take while it
// was busy. Waits for a running list or detail load to end first.
void openAddresses(MainWindow& w, const QStringList& addresses, std::size_t turnedAway = 0);

}  // namespace vidorra
