// The catalogue's list and detail pages in the main window: loading list
// pages with paging, loading an entry's details, picking and copying its
// download links. The handlers fetch, call the parsers of
// catalogue/parse.h and write the controls.
#pragma once

#include <string>

namespace vidorra {
class MainWindow;

// Fetches one list page and shows its rows (by the route in the route
// box), keeps its paging links and shows its page counter.
void loadListPage(MainWindow& w, const std::string& address);

// Deletes later rows of the list view whose title repeats an earlier one
// (one later copy per row, letter case ignored).
void removeDuplicateRows(MainWindow& w);

// Empties the detail page and the entry's download links.
void resetDetailPage(MainWindow& w);

// Fetches an entry's detail page into the content box and the link list.
void loadEntryDetail(MainWindow& w, const std::string& address);

// The list page's help message (routes and how to use them).
const std::string& routeHelpText();

}  // namespace vidorra
