// The rest of window creation after the skin dressing: the announcement,
// the service-site configuration fetch and the window's background tasks.
#pragma once

namespace vidorra {
class MainWindow;

// In order: the announcement browser starts loading its page and follows
// every size change; the plug-in list address is set; the configuration
// page is fetched (the window keeps handling events meanwhile) and kept as
// it arrived; then the window's pages start what waits for it (their
// background tasks), in page order, only after that fetch has returned.
void continueWindowCreation(MainWindow& w);

// Places the announcement browser (after every size change of the window).
void placeAnnouncementBrowser(MainWindow& w);

}  // namespace vidorra
