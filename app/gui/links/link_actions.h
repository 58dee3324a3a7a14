// The context menu of the detail page's link list: tick all or invert,
// copy the real addresses of the ticked links, save them to a file, check
// them, send them to aria2 (or again), and aria2's settings. The links' texts, the output box and
// the generate/copy button of the page are left as they are.
#pragma once

#include <string>
#include <vector>

#include "app/links/link_export.h"

namespace vidorra {
class MainWindow;

// Builds the menu (object name "链接菜单") and connects it to the link list.
void installLinkMenu(MainWindow& w);

// The ticked links of the current entry, in item order.
std::vector<links::ExportLink> tickedLinks(MainWindow& w);

// The menu's actions (each also reachable from the menu itself).
void copyTickedLinks(MainWindow& w);
void saveTickedLinks(MainWindow& w);
// Sends the ticked links to aria2 on a background task, leaving out those
// the history says were sent to the same aria2 address before (counted in
// the status bar); the resend sends them all the same. Each link aria2
// takes goes into the history and its item is marked "已发送".
void sendTickedLinksToAria2(MainWindow& w);
void resendTickedLinksToAria2(MainWindow& w);
// Marks "已发送" after each shown link the history holds for the aria2
// address set now, and follows those downloads (download_progress.h).
void markSentLinks(MainWindow& w);
void editAria2Settings(MainWindow& w);

// True while a send to aria2 runs from this window.
bool aria2SendRunning(MainWindow& w);

}  // namespace vidorra
