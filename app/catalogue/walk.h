// Every list page of a category, one after the other: the first page, then
// each page its "下一页" link names, until a page has no such link, the
// link names a page this walk has read already (sites link in circles), or
// the page limit is reached. Rows whose address was listed by an earlier
// row of the walk are left out.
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

class ListWalk {
 public:
  // firstAddress: the category's first page. siteBase: what a paging link
  // is put behind (catalogueSiteBase). maxPages: 0 for no limit.
  ListWalk(std::string firstAddress, std::string siteBase, int maxPages = 0);

  // The address of the page to read next; empty once the walk is over.
  const std::string& next() const { return next_; }
  bool done() const { return next_.empty(); }

  // Takes the parsed page that next() named and moves on. Returns the
  // page's rows whose address no earlier row of the walk had, in page
  // order; `page` keeps its paging links and counter (lastPage()).
  std::vector<ListRow> take(ListPage page);

  // Ends the walk: next() becomes empty.
  void stop() { next_.clear(); }

  int pagesRead() const { return pagesRead_; }
  std::size_t rowsListed() const { return addresses_.size(); }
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
  std::string next_;
  int pagesRead_ = 0;
  std::string pageCount_;
  ListPage last_;
  std::unordered_set<std::string> visited_;
  std::unordered_set<std::string> addresses_;
};

}  // namespace vidorra
