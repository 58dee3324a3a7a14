// The demo catalogue site: category list pages with paging, entry detail
// pages with their download tables, and the small files those pages point
// to. All pages are UTF-8, generated on request from the seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace demo {

struct ListRow {
  int id = 0;            // entry number; the detail page is /Soft/<N>/<id>.html
  bool layoutB = false;  // the row closes its link cell on a line of its own
  std::string date;
  std::string title;
  std::string afterLink;  // what follows the link in the second cell
  std::string size;       // header cell: size text or the online-video image tag
};

// One row of a list page as the catalogue site writes it: layout A closes
// the link cell right after what follows the link, layout B puts a line
// break before "</td>". The demo's list pages and the parser's fixtures
// both write rows with it.
std::string listRowHtml(const std::string& colour, const std::string& date, const std::string& href,
                        const std::string& title, const std::string& afterLink, bool layoutB, const std::string& size);

class CatalogueSite {
 public:
  // The seed the demo sites generate their content from unless told otherwise.
  static constexpr std::uint64_t kDefaultSeed = 20101201;

  // selfBase: "http://host:port" of this site; the two script addresses
  // are written into every detail page.
  CatalogueSite(std::uint64_t seed, std::string selfBase, std::string adScriptAddress, std::string selectScriptAddress);

  // Catalogue numbers of the 49 categories, in the category box's order.
  static const std::vector<int>& catalogueNumbers();
  // The category whose list pages answer slowly.
  static constexpr int kSlowCatalogue = 189;

  // The category whose first page ends with the entries of wrapped links
  // (thunder://, flashget://, qqdl://), the entry with many links aria2
  // can fetch and the entry with hostile link names; their row numbers.
  static constexpr int kLinkDemoCatalogue = 202;
  // Two more entries are reached by their address only (not listed): one
  // whose links answer a link check in every way (kCheckEntry), and one of
  // kManyChecksCount links to the site's files (kManyChecksEntry).
  enum LinkDemoEntry {
    kThunderEntry = 90,
    kFlashgetEntry,
    kQqdlEntry,
    kManyLinksEntry,
    kHostileNamesEntry,
    kCheckEntry,
    kManyChecksEntry
  };
  static constexpr int kFirstLinkDemoEntry = kThunderEntry, kLastLinkDemoEntry = kHostileNamesEntry;
  static constexpr int kManyChecksCount = 100;
  // Entry number of one of them.
  static int linkDemoId(LinkDemoEntry entry) { return kLinkDemoCatalogue * 100000 + 100 + entry; }

  // A catalogue outside the category box (the site's number 93, which no
  // category uses), reached by its address: 20 list pages whose "下一页"
  // links lead from page 1 to page 20, where the "下一页" link leads back
  // to page kWalkLoopTarget (a circle). Page 2 begins with the entry that
  // ends page 1 in the first layout (one entry listed twice), and every
  // third title is written in traditional characters (視頻, 從入門到精通).
  static constexpr int kWalkCatalogue = 93;
  static constexpr int kWalkPages = 20;
  static constexpr int kWalkLoopTarget = 7;

  int pageCount(int catalogue) const;  // 0 for an unknown catalogue number
  std::vector<ListRow> rows(int catalogue, int page) const;

  // Pages by site-relative path; nullopt when the path names no page.
  std::optional<std::string> listPage(int catalogue, int page) const;
  std::optional<std::string> detailPage(int catalogue, int id) const;
  std::string indexPage() const;
  std::string downloadFile(int id, int number) const;

 private:
  struct Link {
    std::string address;
    std::string name;
    std::string size;
  };
  std::optional<ListRow> entry(int catalogue, int id) const;
  std::vector<Link> links(int catalogue, int id, const ListRow& row) const;
  std::vector<Link> linkDemoLinks(int id) const;

  std::uint64_t seed_;
  std::string selfBase_;
  std::string adScript_;
  std::string selectScript_;
};

}  // namespace demo
