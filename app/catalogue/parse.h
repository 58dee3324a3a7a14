// Catalogue page parsing: list pages into rows, paging links and the page
// counter; detail pages into cleaned content and download links.
//
// Pure functions over GBK page text, shared by the window and vidorra-cli.
// Nothing here touches a window, the network or the program-wide state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidorra {

// --- List pages ------------------------------------------------------------

// How a list page is parsed, chosen by the exact text of the route box.
enum class ListRoute { none, one, two, smart };

// "线路一", "线路二" and "智  能" (byte for byte); anything else is none.
ListRoute listRouteFromText(std::string_view routeText);

// One row of the list view, by column.
struct ListRow {
  std::string title;        // 0 "标题"
  std::string recommended;  // 1 "推荐"
  std::string size;         // 2 "大小"
  std::string date;         // 3 "发布日期"
  std::string address;      // 4 "地址", site-relative
  bool operator==(const ListRow&) const = default;
};

struct ListPage {
  std::vector<ListRow> rows;
  // The last link or counter of each kind on the page; absent when the
  // page has none, so the caller keeps what it had.
  std::optional<std::string> prevLink;
  std::optional<std::string> nextLink;
  std::optional<std::string> counter;  // current page + "/" + page count
};

// The row patterns of the two layouts and the paging patterns (GBK).
const std::string& listRowPatternA();
const std::string& listRowPatternB();
const std::string& prevLinkPattern();
const std::string& nextLinkPattern();
const std::string& pageCounterPattern();

// Replaces every online-video image tag by "[在线]", ignoring letter case.
std::string markOnline(std::string_view text);

// Rows of the page for a route: pattern A rows (route one), pattern B rows
// (route two), or A rows then B rows with duplicates removed (smart).
std::vector<ListRow> parseListRows(std::string_view page, ListRoute route);

// Deletes later rows whose title repeats an earlier one, ignoring the case
// of A to Z: one pass over the rows as they were, each row still present
// deleting the first later row with the same title. A title present three
// times therefore keeps two rows.
void removeDuplicateRows(std::vector<ListRow>& rows);

// Rows, paging links and counter of a list page, found in one pass over
// the page with every pattern at once.
ListPage parseListPage(std::string_view page, ListRoute route);

// The same, pattern by pattern: each row pattern, then each paging
// pattern, over the whole page. parseListPage gives exactly this result
// (and falls back to it when its pass fails).
ListPage parseListPageByRules(std::string_view page, ListRoute route);

// --- Detail pages ------------------------------------------------------------

struct DetailLink {
  std::string address;  // link address, as written in the page
  std::string item;     // text of the item in the link list
  std::string name;     // the link's name (its text in the page)
  bool operator==(const DetailLink&) const = default;
};

struct DetailPage {
  std::string content;  // the three sections, cleaned
  std::vector<DetailLink> links;
};

const std::string& detailLinkPattern();

// Title, information block and description of the page, each followed by
// CR LF (an empty section is just CR LF). The information block and the
// description are found by the markers around the two script addresses.
std::string detailSections(std::string_view page, std::string_view adScriptAddress,
                           std::string_view selectScriptAddress);

constexpr int kCleanupPassCount = 9;
// Cleanup pass `pass` (1 to 9) over the content text; any other number
// leaves the text as it is.
std::string cleanupPass(int pass, std::string_view text);
// All nine passes, in order.
std::string cleanDetailContent(std::string_view text);

// Item text of a link: a name longer than 23 bytes is cut to its first 23
// bytes and followed by "...      | ", a shorter one is followed by ten
// spaces and "| "; then the size cell.
std::string linkItemText(std::string_view name, std::string_view cell);

std::vector<DetailLink> parseDetailLinks(std::string_view page);

DetailPage parseDetailPage(std::string_view page, std::string_view adScriptAddress,
                           std::string_view selectScriptAddress);

// --- Fetched bodies ------------------------------------------------------------

// The page text of a fetched catalogue body: the bytes up to the first
// zero byte, converted from UTF-8 to GBK.
std::string catalogueText(std::string_view body);

}  // namespace vidorra
