// The catalogue's list and detail pages in the main window: loading list
// pages with paging, loading an entry's details, picking and copying its
// download links. The handlers fetch, call the parsers of
// catalogue/parse.h and write the controls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vidorra {
class MainWindow;

// Installs the list and detail pages' handlers on the main window.
void installCatalogueHandlers(MainWindow& w);

// Fetches one list page and shows its rows (by the route in the route
// box), keeps its paging links and shows its page counter.
void loadListPage(MainWindow& w, const std::string& address);

// Every page of a category from its first page at `firstAddress`, each
// next page by its "下一页" link (catalogue/walk.h): the rows of every page
// in the list, each address once; each page's paging links and counter
// kept as loadListPage keeps them. The status bar shows "第 N/M 页" while it
// runs, then what was read, and whether the walk stopped at its page limit
// (the setting WalkMaxPages) or its row limit with more left to read.
void loadAllListPages(MainWindow& w, const std::string& firstAddress);

// Cancels every running list and detail load: each fetch waiting now ends
// at once (its transfer aborted) as an empty page, without a message, and
// the status bar says "已取消"; a walk stops with the rows it has. False
// when no load ran.
bool cancelLoads(MainWindow& w);

// Deletes later rows of the list view whose title repeats an earlier one
// (one later copy per row, letter case ignored).
void removeDuplicateRows(MainWindow& w);

// Empties the detail page and the entry's download links.
void resetDetailPage(MainWindow& w);

// Fetches an entry's detail page into the content box and the link list.
// False when the load was cancelled (it then ends as for an empty page).
bool loadEntryDetail(MainWindow& w, const std::string& address);

// True while a list or detail load (or a walk) runs in the window.
bool catalogueLoadRunning(MainWindow& w);

// Opens the entry at a site-relative address as a double click on its row
// in the list does: the detail page is emptied, the entry loaded into it
// and shown. False (nothing done) while a load runs.
bool openEntry(MainWindow& w, const std::string& siteRelative);

// A download link handed to the program from outside.
struct OutsideLink {
  std::string link;  // GBK, as given (a wrapped link stays wrapped, as links of a page do)
  std::string name;  // GBK, its file name: the item's text
};

// What addDownloadLinks did with the links it was given.
struct AddedLinks {
  int added = 0;    // new rows
  int leftOut = 0;  // new links not added: the list held its most rows
};

// Adds links at the end of the detail page's link list, each ticked and
// shown by its file name, and shows the detail page. A link the list holds
// already is ticked, not added twice; a new link is left out once the list
// holds `maxRows` rows.
AddedLinks addDownloadLinks(MainWindow& w, const std::vector<OutsideLink>& links, std::size_t maxRows);

// The list page's help message (routes and how to use them).
const std::string& routeHelpText();

}  // namespace vidorra
