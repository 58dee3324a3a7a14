#include "app/catalogue/parse.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "web/regex/regex_object.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra {
namespace {

const std::string kSp8(8, ' ');
const std::string kSp10(10, ' ');

// The two row layouts share their first three lines (groups 1 to 3) and
// differ from the fourth on (groups 4 and 5).
const std::string& rowLinesOneToThree() {
  static const std::string p =
      "<TR bgcolor=\".*?\"> \n" + kSp10 + "<td>(.*?)</td>\n" + kSp10 + "<td> <a href=\"(.*?)\">(.*?)</a>\n";
  return p;
}
const std::string& rowRestA() {
  static const std::string p = "(.*?)</td>\n" + kSp10 + "<th>(.*?)</th>";
  return p;
}
const std::string& rowRestB() {
  static const std::string p = "(.*?)\n</td>\n" + kSp10 + "<th>(.*?)</th>\n" + kSp8 + "</tr>\n";
  return p;
}

// Row texts by the column mapping of route one (pattern A) or route two
// (pattern B); group(n) gives the text of the row pattern's group n.
template <class Group>
ListRow rowOfRouteOne(const Group& group) {
  return ListRow{group(3), group(4), markOnline(group(5)), group(1), markOnline(group(2))};
}

template <class Group>
ListRow rowOfRouteTwo(const Group& group) {
  return ListRow{group(3), "荐"_gbk, markOnline(group(5)), group(1), markOnline(group(2))};
}

// Rows of layout A (route one) or layout B (route two), in page order.
void appendRows(std::string_view page, bool layoutA, std::vector<ListRow>& out) {
  RegexObject re;
  re.execute(layoutA ? listRowPatternA() : listRowPatternB(), page);
  const int n = re.matchCount();
  out.reserve(out.size() + static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const auto group = [&re, i](int g) { return re.subMatchText(i, g); };
    out.push_back(layoutA ? rowOfRouteOne(group) : rowOfRouteTwo(group));
  }
}

// Group 1 of the last match, or group 1 + "/" + group 2 when `withCount`.
std::optional<std::string> lastMatch(std::string_view page, const std::string& pattern, bool withCount) {
  RegexObject re;
  re.execute(pattern, page);
  const int n = re.matchCount();
  if (n == 0) return std::nullopt;
  if (withCount) return re.subMatchText(n, 1) + "/" + re.subMatchText(n, 2);
  return re.subMatchText(n, 1);
}

// The list page's patterns, built once, for one pass over the page.
//
// Rows: both layouts as one pattern, their shared first lines once. Every
// line of a row is its own line of the page ("." never takes a line feed),
// so the lines of a place fix which layout can match there: a layout-B row
// has "</td>" alone on its fifth line, a layout-A row "<th>" there. Neither
// layout can begin inside a row of the other except for a layout-B row
// beginning in the size cell of a layout-A row (before its "</th>"), which
// a pass that goes on after each row would pass over; such a page is
// parsed pattern by pattern instead.
//
// Paging: a match of a paging pattern lies within one line and holds that
// pattern's mark ("上一页", "下一页" or "页次：" with the signs beside it,
// none of them a letter), so the paging patterns run only over the lines
// with a mark. They run as one lookahead scan: at each place where one of
// them matches, the lookahead captures that match without taking it, so
// the places inside it are still tried for the others.
struct ListPageScan {
  static constexpr int kRowGroups = 9;
  static constexpr int kRestA = 4, kRestB = 7;  // group of each layout's rest; its groups follow
  CompiledPattern rows{rowLinesOneToThree() + "(?:(" + rowRestA() + ")|(" + rowRestB() + "))"};

  static constexpr int kPagingPatterns = 3;
  static constexpr int kPrev = 0, kNext = 1, kCounter = 2;
  static constexpr int kWhole[kPagingPatterns] = {1, 3, 5};  // each pattern's whole match; its groups follow
  static constexpr int kPagingGroups = 7;
  CompiledPattern paging{"(?=(" + prevLinkPattern() + ")|(" + nextLinkPattern() + ")|(" + pageCounterPattern() + "))"};
  // UTF-8 marks of the three paging patterns, each holding "页".
  const std::string marks[kPagingPatterns] = {utf8FromGbk("\">上一页</"_gbk), utf8FromGbk("\">下一页</"_gbk),
                                              utf8FromGbk("页次：<"_gbk)};

  bool ready() const {
    return rows.valid() && rows.groupCount() == kRowGroups && paging.valid() && paging.groupCount() == kPagingGroups;
  }
};

const ListPageScan& listPageScan() {
  static const ListPageScan scan;
  return scan;
}

// Whether UTF-8 text holds the start of a row, "<tr bgcolor=\"" in any
// letter case.
bool holdsRowStart(std::string_view text) {
  static constexpr std::string_view kStart = "<tr bgcolor=\"";
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (text.size() - at < kStart.size()) return false;
    bool same = true;
    for (std::size_t i = 1; i < kStart.size() && same; ++i) {
      const char c = text[at + i];
      same = lowerAscii(c) == kStart[i];
    }
    if (same) return true;
  }
  return false;
}

// The lines of the UTF-8 page holding one of the marks, in page order, each
// once and ended by a line feed. Every mark holds "页": its last byte is
// rare in the page, so the search goes from one of those to the next.
std::string linesWithMarks(std::string_view page, const std::string (&marks)[ListPageScan::kPagingPatterns]) {
  static const std::string ye = utf8FromGbk("页"_gbk);
  const auto holdsMarkAt = [&](std::size_t at) {  // "页" at `at`
    for (const std::string& mark : marks) {
      const std::size_t inMark = mark.find(ye);
      if (at >= inMark && page.size() - (at - inMark) >= mark.size() &&
          page.compare(at - inMark, mark.size(), mark) == 0) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::size_t> starts;
  const char last = ye.back();
  for (std::size_t at = page.find(last); at != std::string_view::npos; at = page.find(last, at + 1)) {
    if (at + 1 < ye.size()) continue;
    const std::size_t first = at + 1 - ye.size();
    if (page.compare(first, ye.size(), ye) != 0 || !holdsMarkAt(first)) continue;
    const std::size_t lineFeed = page.rfind('\n', first);
    const std::size_t start = lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
    if (starts.empty() || starts.back() != start) starts.push_back(start);
  }
  std::string lines;
  for (const std::size_t start : starts) {
    const std::size_t end = page.find('\n', start);
    lines.append(page.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    lines += '\n';
  }
  return lines;
}

// The title with A to Z folded to a to z; the bytes of double-byte
// characters are kept, so two titles have the same key exactly when they
// are equal ignoring letter case.
std::string titleKey(std::string_view title) {
  std::string key(title);
  for (std::size_t i = 0; i < key.size();) {
    const std::size_t len = gbkCharLength(key, i);
    if (len == 1) key[i] = lowerAscii(key[i]);
    i += len;
  }
  return key;
}

std::string adBlockStart(std::string_view adScriptAddress) {
  return "<script type=\"text/javascript\"\r\nsrc=\"" + std::string(adScriptAddress) + "\">\r\n</script>\n" +
         "\t\t\t\t</td>\n\t\t\t\t<td>";
}

std::string descriptionStart(std::string_view selectScriptAddress) {
  return "<script type=\"text/javascript\" src=\"" + std::string(selectScriptAddress) + "\"></script>\n" +
         "\t\t\t\t<!-- google_ad_section_start -->";
}

std::string section(std::string_view page, std::string left, std::string right) {
  return textBetween(page, left, right);
}

}  // namespace

ListRoute listRouteFromText(std::string_view routeText) {
  if (routeText == "线路一"_gbk) return ListRoute::one;
  if (routeText == "线路二"_gbk) return ListRoute::two;
  if (routeText == "智  能"_gbk) return ListRoute::smart;
  return ListRoute::none;
}

const std::string& listRowPatternA() {
  static const std::string p = rowLinesOneToThree() + rowRestA();
  return p;
}

const std::string& listRowPatternB() {
  static const std::string p = rowLinesOneToThree() + rowRestB();
  return p;
}

const std::string& prevLinkPattern() { return "</a>  <a href=\"(.*?)\">上一页</a>"_gbk; }
const std::string& nextLinkPattern() { return "<a href=\"(.*?)\">下一页</a>"_gbk; }
const std::string& pageCounterPattern() { return "页次：<font color=red>(.*?)</font>/(.*?) <b>"_gbk; }

std::string markOnline(std::string_view text) {
  // The tag begins with "<", a byte that is never part of a double-byte
  // character: a text without one has nothing to replace.
  if (text.find('<') == std::string_view::npos) return std::string(text.substr(0, text.find('\0')));
  return replaceMany(text, {{"<img src=\"/images/sword03.gif\" alt=\"在线视频\"/>"_gbk, "[在线]"_gbk}});
}

void removeDuplicateRows(std::vector<ListRow>& rows) {
  // The pass visits every row that is still present, in order, and each
  // visit deletes the next later row with the same title. Within one title
  // the first copy deletes the second, the third the fourth, and so on:
  // the copies at odd places (1st, 3rd, 5th...) stay.
  std::string keys;  // every title's key, one after the other
  std::size_t total = 0;
  for (const ListRow& row : rows) total += row.title.size();
  keys.reserve(total);
  for (const ListRow& row : rows) keys += titleKey(row.title);
  std::unordered_map<std::string_view, std::size_t> seen;
  seen.reserve(rows.size());
  std::size_t kept = 0, at = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view key(keys.data() + at, rows[i].title.size());
    at += rows[i].title.size();
    const std::size_t copy = seen[key]++;
    if (copy % 2 == 1) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

std::vector<ListRow> parseListRowsByRules(std::string_view page, ListRoute route) {
  std::vector<ListRow> rows;
  switch (route) {
    case ListRoute::one: appendRows(page, true, rows); break;
    case ListRoute::two: appendRows(page, false, rows); break;
    case ListRoute::smart:
      appendRows(page, true, rows);
      appendRows(page, false, rows);
      removeDuplicateRows(rows);
      break;
    case ListRoute::none: break;
  }
  return rows;
}

ListPage parseListPageByRules(std::string_view page, ListRoute route) {
  ListPage p;
  p.rows = parseListRowsByRules(page, route);
  p.prevLink = lastMatch(page, prevLinkPattern(), false);
  p.nextLink = lastMatch(page, nextLinkPattern(), false);
  p.counter = lastMatch(page, pageCounterPattern(), true);
  return p;
}

std::vector<ListRow> parseListRows(std::string_view page, ListRoute route) { return parseListPage(page, route).rows; }

ListPage parseListPage(std::string_view page, ListRoute route) {
  const ListPageScan& scan = listPageScan();
  if (!scan.ready()) return parseListPageByRules(page, route);
  const std::string utf8 = utf8FromGbk(page.substr(0, page.find('\0')));
  const auto textOf = [](std::string_view utf8Text, const std::size_t* offsets, int group) {
    const std::size_t from = offsets[2 * group], to = offsets[2 * group + 1];
    if (from == CompiledPattern::unset || to < from) return std::string();
    return gbkFromUtf8(utf8Text.substr(from, to - from));
  };

  ListPage p;
  std::vector<ListRow> rowsB;
  const bool wantA = route == ListRoute::one || route == ListRoute::smart;
  const bool wantB = route == ListRoute::two || route == ListRoute::smart;
  bool rowInsideRow = false;
  const bool rowsScanned = scan.rows.forEachMatch(utf8, [&](const std::size_t* offsets) {
    const bool layoutA = offsets[2 * ListPageScan::kRestA] != CompiledPattern::unset;
    const int rest = layoutA ? ListPageScan::kRestA : ListPageScan::kRestB;
    const auto group = [&](int g) { return textOf(utf8, offsets, g <= 3 ? g : rest + g - 3); };
    if (layoutA) {
      const std::size_t from = offsets[2 * (rest + 2)], to = offsets[2 * (rest + 2) + 1];
      rowInsideRow = rowInsideRow || holdsRowStart(std::string_view(utf8).substr(from, to - from));
      if (wantA) p.rows.push_back(rowOfRouteOne(group));
    } else if (wantB) {
      rowsB.push_back(rowOfRouteTwo(group));
    }
  });
  if (!rowsScanned || (rowInsideRow && wantB)) return parseListPageByRules(page, route);
  // All layout-A rows, then all layout-B rows.
  p.rows.reserve(p.rows.size() + rowsB.size());
  std::move(rowsB.begin(), rowsB.end(), std::back_inserter(p.rows));
  if (route == ListRoute::smart) removeDuplicateRows(p.rows);

  // Each paging pattern on its own finds its matches left to right, going
  // on after the end of the one before: a place inside the previous match
  // of the same pattern is passed over, as that scan would never try it.
  // The last match of each wins.
  const std::string lines = linesWithMarks(utf8, scan.marks);
  std::size_t endOf[ListPageScan::kPagingPatterns] = {};
  const bool pagingScanned = scan.paging.forEachMatch(lines, [&](const std::size_t* offsets) {
    for (int k = 0; k < ListPageScan::kPagingPatterns; ++k) {
      const int whole = ListPageScan::kWhole[k];
      const std::size_t b = offsets[2 * whole];
      if (b == CompiledPattern::unset) continue;
      // One pattern at most matches at any place: they begin differently.
      if (b < endOf[k]) return;
      endOf[k] = offsets[2 * whole + 1];
      if (k == ListPageScan::kPrev) p.prevLink = textOf(lines, offsets, whole + 1);
      if (k == ListPageScan::kNext) p.nextLink = textOf(lines, offsets, whole + 1);
      if (k == ListPageScan::kCounter)
        p.counter = textOf(lines, offsets, whole + 1) + "/" + textOf(lines, offsets, whole + 2);
      return;
    }
  });
  if (!pagingScanned) return parseListPageByRules(page, route);
  return p;
}

const std::string& detailLinkPattern() {
  static const std::string p =
      "<td  align=\"left\" width=\"86%\"><input type=\"checkbox\" name=\".*?\" value=\".*?\">  "
      "<a href=\"(.*?)\">(.*?)</a></td><td align=\"center\" nowrap>(.*?)</td>";
  return p;
}

std::string detailSections(std::string_view page, std::string_view adScriptAddress,
                           std::string_view selectScriptAddress) {
  std::string out;
  out += section(page, "<h1>", "</h1>");
  out += "\r\n";
  out += section(page, adBlockStart(adScriptAddress), "</td>\n\t\t\t</tr>\n\t\t</table>\n\t\t<div id=\"xdcontent\">\n");
  out += "\r\n";
  out += section(page, descriptionStart(selectScriptAddress), "<!-- google_ad_section_end -->\n");
  out += "\r\n";
  return out;
}

std::string cleanupPass(int pass, std::string_view text) {
  switch (pass) {
    case 1: return replaceMany(text, {{" ", ""}, {"<br>", "\r\n"}, {"\n\t", ""}, {"\t", ""}, {"<br/>", "\r\n"}});
    case 2: return replaceMany(text, {{"<u>", ""}, {"</u>", ""}, {"<em>", ""}, {"</em>", ""}});
    case 3: return replaceMany(text, {{"</p>", ""}, {"<p>", ""}});
    case 4:
      return replaceMany(text,
                         {{"<imgsrc=\"", "\r\n【图片:"_gbk}, {"\"name=\"xd_pic\"alt=\"", "】["_gbk}, {"\">", "]\r\n"}});
    case 5:
      return replaceMany(text, {{"<strong>", ""},
                                {"</strong>", ""},
                                {"<pclass=\"inner_content]", ""},
                                {"<divclass=\"iptcom\"id=\"iptcomKind]", ""},
                                {"</div>", ""}});
    case 6:
      return replaceMany(text, {{"<b>", ""},
                                {"</b>", ""},
                                {"<divclass=\"iptcom\"id=\"iptcomFiletype]", ""},
                                {"<divclass=\"iptcom\"id=\"iptcomTrack]", ""},
                                {"&hellip;", "…"_gbk}});
    case 7: return replaceMany(text, {{"&nbsp;", ""}});
    case 8:
      return replaceMany(text, {{"<divclass=\"iptcom\"id=\"iptcomVersion]", ""},
                                {"<divclass=\"iptcom-multiline\"id=\"iptcomCompany]", ""},
                                {"<divclass=\"iptcom-multiline\"id=\"IptcomISBN]", ""},
                                {"<divclass=\"iptcom\"id=\"iptcomTime]", ""},
                                {"<divclass=\"iptcom\"id=\"iptcomCountry]", ""}});
    case 9:
      return replaceMany(text, {{"<divclass=\"iptcom\"id=\"iptcomLanguageWriting]", ""},
                                {"<divclass=\"iptcom\"id=\"iptcomContents]", ""},
                                {"<divclass=\"iptcom-multiline\"id=\"iptcomDirector]", ""},
                                {"<divclass=\"iptcom\"id=\"iptcomCname]", ""}});
    default: return std::string(text);
  }
}

std::string cleanDetailContent(std::string_view text) {
  std::string t(text);
  for (int pass = 1; pass <= kCleanupPassCount; ++pass) t = cleanupPass(pass, t);
  return t;
}

std::string linkItemText(std::string_view name, std::string_view cell) {
  constexpr std::size_t kShownBytes = 23;
  std::string item;
  if (name.size() > kShownBytes) {
    item.append(name.substr(0, kShownBytes));
    item += "...      | ";
  } else {
    item.append(name);
    item += "          | ";
  }
  item.append(cell);
  return item;
}

std::vector<DetailLink> parseDetailLinks(std::string_view page) {
  RegexObject re;
  re.execute(detailLinkPattern(), page);
  const int n = re.matchCount();
  std::vector<DetailLink> links;
  links.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    std::string name = re.subMatchText(i, 2);
    std::string item = linkItemText(name, re.subMatchText(i, 3));
    links.push_back({re.subMatchText(i, 1), std::move(item), std::move(name)});
  }
  return links;
}

DetailPage parseDetailPage(std::string_view page, std::string_view adScriptAddress,
                           std::string_view selectScriptAddress) {
  return {cleanDetailContent(detailSections(page, adScriptAddress, selectScriptAddress)), parseDetailLinks(page)};
}

std::string catalogueText(std::string_view body) { return utf8ToGbk(body.substr(0, body.find('\0'))); }

}  // namespace vidorra
