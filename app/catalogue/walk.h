// Every list page of a category, one after the other: the first page, then
// each page its "下一页" link names, until a page has no such link, the
// link names a page this walk has read already (sites link in circles), or
// a limit is reached: the page limit, or the row limit (a site that links
// on and on to pages of new rows would otherwise fill the memory). Rows
// whose address was listed by an earlier row of the walk are left out.
//
// The walk only keeps the books; the caller fetches and parses each page
// (the window with its route and its list view, vidorra-cli with its own
// fetch). No window, no network.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/catalogue/parse.h"

namespace vidorra {

// The most rows a walk keeps.
inline constexpr std::size_t kWalkMaxRows = 100000;

// What ended a walk while its site had more to read.
enum class WalkLimit { none, pages, rows };

class ListWalk {
 public:
  // firstAddress: the category's first page. siteBase: what a paging link
  // is put behind (catalogueSiteBase). maxPages: the most pages read
  // (walkMaxPagesOf the settings; 0 for no page limit). maxRows: the most
  // rows listed.
  ListWalk(std::string firstAddress, std::string siteBase, int maxPages, std::size_t maxRows = kWalkMaxRows);

  // The address of the page to read next; empty once the walk is over.
  const std::string& next() const { return next_; }
  bool done() const { return next_.empty(); }

  // Takes the parsed page that next() named and moves on. Returns the
  // page's rows whose address no earlier row of the walk had, in page
  // order, up to the row limit; `page` keeps its paging links and counter
  // (lastPage()). A page whose next page the page limit leaves unread, or
  // a new row past the row limit, ends the walk with limitReached() set.
  std::vector<ListRow> take(ListPage page);

  // Ends the walk: next() becomes empty.
  void stop() { next_.clear(); }

  int pagesRead() const { return pagesRead_; }
  std::size_t rowsListed() const { return addresses_.size(); }
  // The limit that ended the walk with more left to read; none while it
  // runs and when it ended by itself.
  WalkLimit limitReached() const { return limit_; }
  int maxPages() const { return maxPages_; }
  std::size_t maxRows() const { return maxRows_; }
  // The page count of the last page counter read ("3/20" gives "20");
  // empty while no page read had a counter with a plain number there.
  const std::string& pageCount() const { return pageCount_; }
  // The paging links and counter of the last page read (its rows are not
  // kept). Before any page: all absent.
  const ListPage& lastPage() const { return last_; }

  // "第 N/M 页" for page n of the walk, or "第 N 页" while the page count is
  // unknown (GBK).
  std::string progressText(int page) const;

 private:
  std::string siteBase_;
  int maxPages_;
  std::size_t maxRows_;
  WalkLimit limit_ = WalkLimit::none;
  std::string next_;
  int pagesRead_ = 0;
  std::string pageCount_;
  ListPage last_;
  std::unordered_set<std::string> visited_;
  std::unordered_set<std::string> addresses_;
};

}  // namespace vidorra
