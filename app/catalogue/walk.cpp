#include "app/catalogue/walk.h"

#include <algorithm>
#include <utility>

#include "web/text/gbk.h"

namespace vidorra {

ListWalk::ListWalk(std::string firstAddress, std::string siteBase, int maxPages, std::size_t maxRows)
    : siteBase_(std::move(siteBase)),
      maxPages_(maxPages < 0 ? 0 : maxPages),
      maxRows_(maxRows),
      next_(std::move(firstAddress)) {
  // A blank first address names no page: there is nothing to walk.
  if (next_.find_first_not_of(' ') == std::string::npos) next_.clear();
}

std::vector<ListRow> ListWalk::take(ListPage page) {
  std::vector<ListRow> fresh;
  if (next_.empty()) return fresh;
  visited_.insert(next_);
  ++pagesRead_;
  fresh.reserve(std::min(page.rows.size(), maxRows_ - addresses_.size()));
  for (ListRow& row : page.rows) {
    if (addresses_.contains(row.address)) continue;
    if (addresses_.size() >= maxRows_) {
      limit_ = WalkLimit::rows;
      break;
    }
    addresses_.insert(row.address);
    fresh.push_back(std::move(row));
  }
  page.rows.clear();

  if (page.counter) {
    // Only a plain number counts: the counter is the page's own text.
    const auto slash = page.counter->find('/');
    const std::string count = slash == std::string::npos ? std::string() : page.counter->substr(slash + 1);
    if (!count.empty() && count.size() <= 9 && count.find_first_not_of("0123456789") == std::string::npos)
      pageCount_ = count;
  }
  next_.clear();
  if (limit_ == WalkLimit::none && page.nextLink && !page.nextLink->empty()) {
    std::string address = siteBase_ + *page.nextLink;
    // A link to a page read already closes a circle: every page has been read.
    if (!visited_.contains(address)) {
      if (maxPages_ > 0 && pagesRead_ >= maxPages_) limit_ = WalkLimit::pages;
      else next_ = std::move(address);
    }
  }
  last_ = std::move(page);
  return fresh;
}

std::string ListWalk::progressText(int page) const {
  std::string text = "第 "_gbk + std::to_string(page);
  if (!pageCount_.empty()) text += "/" + pageCount_;
  return text + " 页"_gbk;
}

}  // namespace vidorra
