#include "app/catalogue/walk.h"

#include <utility>

#include "web/text/gbk.h"

namespace vidorra {

ListWalk::ListWalk(std::string firstAddress, std::string siteBase, int maxPages)
    : siteBase_(std::move(siteBase)), maxPages_(maxPages < 0 ? 0 : maxPages), next_(std::move(firstAddress)) {
  // A blank first address names no page: there is nothing to walk.
  if (next_.find_first_not_of(' ') == std::string::npos) next_.clear();
}

std::vector<ListRow> ListWalk::take(ListPage page) {
  std::vector<ListRow> fresh;
  if (next_.empty()) return fresh;
  visited_.insert(next_);
  ++pagesRead_;
  fresh.reserve(page.rows.size());
  for (ListRow& row : page.rows)
    if (addresses_.insert(row.address).second) fresh.push_back(std::move(row));
  page.rows.clear();

  if (page.counter) {
    // Only a plain number counts: the counter is the page's own text.
    const auto slash = page.counter->find('/');
    const std::string count = slash == std::string::npos ? std::string() : page.counter->substr(slash + 1);
    if (!count.empty() && count.size() <= 9 && count.find_first_not_of("0123456789") == std::string::npos)
      pageCount_ = count;
  }
  next_.clear();
  if (page.nextLink && !page.nextLink->empty() && (maxPages_ == 0 || pagesRead_ < maxPages_)) {
    std::string address = siteBase_ + *page.nextLink;
    if (!visited_.contains(address)) next_ = std::move(address);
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
