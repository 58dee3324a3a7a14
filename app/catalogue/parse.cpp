#include "catalogue/parse.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "regex/regex_object.h"
#include "text/convert.h"
#include "text/gbk.h"

namespace vidorra {
namespace {

const std::string kSp8(8, ' ');
const std::string kSp10(10, ' ');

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

// The five patterns of a list page run as one pass over the page: at each
// place where one of them matches, a lookahead captures that match (the
// pattern's whole text, then its own groups) without taking it, so the
// places inside it are still tried for the other patterns. Built once.
struct ListPageScan {
  static constexpr int kPatterns = 5;
  static constexpr int kRowA = 0, kRowB = 1, kPrev = 2, kNext = 3, kCounter = 4;
  // Group of each pattern's whole match; its own groups follow it.
  static constexpr int kWhole[kPatterns] = {1, 7, 13, 15, 17};
  static constexpr int kGroups = 19;
  CompiledPattern pattern{"(?=(" + listRowPatternA() + ")|(" + listRowPatternB() + ")|(" + prevLinkPattern() +
                          ")|(" + nextLinkPattern() + ")|(" + pageCounterPattern() + "))"};
};

const ListPageScan& listPageScan() {
  static const ListPageScan scan;
  return scan;
}

// The title with A to Z folded to a to z; the bytes of double-byte
// characters are kept, so two titles have the same key exactly when they
// are equal ignoring letter case.
std::string titleKey(std::string_view title) {
  std::string key(title);
  for (std::size_t i = 0; i < key.size();) {
    const std::size_t len = gbkCharLength(key, i);
    if (len == 1 && key[i] >= 'A' && key[i] <= 'Z') key[i] = static_cast<char>(key[i] - 'A' + 'a');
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
  static const std::string p = "<TR bgcolor=\".*?\"> \n" + kSp10 + "<td>(.*?)</td>\n" + kSp10 +
                               "<td> <a href=\"(.*?)\">(.*?)</a>\n(.*?)</td>\n" + kSp10 + "<th>(.*?)</th>";
  return p;
}

const std::string& listRowPatternB() {
  static const std::string p = "<TR bgcolor=\".*?\"> \n" + kSp10 + "<td>(.*?)</td>\n" + kSp10 +
                               "<td> <a href=\"(.*?)\">(.*?)</a>\n(.*?)\n</td>\n" + kSp10 + "<th>(.*?)</th>\n" +
                               kSp8 + "</tr>\n";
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
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(rows.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t copy = seen[titleKey(rows[i].title)]++;
    if (copy % 2 == 1) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

std::vector<ListRow> parseListRowsByRules(std::string_view page, ListRoute route) {
  std::vector<ListRow> rows;
  switch (route) {
    case ListRoute::one:
      appendRows(page, true, rows);
      break;
    case ListRoute::two:
      appendRows(page, false, rows);
      break;
    case ListRoute::smart:
      appendRows(page, true, rows);
      appendRows(page, false, rows);
      removeDuplicateRows(rows);
      break;
    case ListRoute::none:
      break;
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

std::vector<ListRow> parseListRows(std::string_view page, ListRoute route) {
  return parseListPage(page, route).rows;
}

ListPage parseListPage(std::string_view page, ListRoute route) {
  const ListPageScan& scan = listPageScan();
  const std::string_view text = page.substr(0, page.find('\0'));
  const std::string utf8 = utf8FromGbk(text);
  std::vector<std::size_t> offsets;
  if (!scan.pattern.valid() || scan.pattern.groupCount() != ListPageScan::kGroups ||
      !scan.pattern.findAll(utf8, offsets)) {
    return parseListPageByRules(page, route);
  }

  // Each pattern on its own finds its matches left to right, going on after
  // the end of the one before: a place inside the previous match of the
  // same pattern is passed over, as that scan would never try it.
  std::size_t endOf[ListPageScan::kPatterns] = {};
  std::size_t last[ListPageScan::kPatterns];
  std::fill(std::begin(last), std::end(last), CompiledPattern::unset);
  std::vector<ListRow> rowsA, rowsB;
  const bool wantA = route == ListRoute::one || route == ListRoute::smart;
  const bool wantB = route == ListRoute::two || route == ListRoute::smart;
  constexpr std::size_t kStride = 2 * (ListPageScan::kGroups + 1);
  const auto groupText = [&](std::size_t match, int g) {
    const std::size_t b = offsets[match + 2 * g], e = offsets[match + 2 * g + 1];
    if (b == CompiledPattern::unset || e < b) return std::string();
    return gbkFromUtf8(std::string_view(utf8).substr(b, e - b));
  };
  for (std::size_t m = 0; m + kStride <= offsets.size(); m += kStride) {
    for (int k = 0; k < ListPageScan::kPatterns; ++k) {
      const int whole = ListPageScan::kWhole[k];
      const std::size_t b = offsets[m + 2 * whole];
      if (b == CompiledPattern::unset) continue;
      // One pattern at most matches at any place: they begin differently.
      if (b >= endOf[k]) {
        endOf[k] = offsets[m + 2 * whole + 1];
        last[k] = m;
        const auto group = [&groupText, m, whole](int g) { return groupText(m, whole + g); };
        if (k == ListPageScan::kRowA && wantA) rowsA.push_back(rowOfRouteOne(group));
        if (k == ListPageScan::kRowB && wantB) rowsB.push_back(rowOfRouteTwo(group));
      }
      break;
    }
  }

  ListPage p;
  p.rows = std::move(rowsA);
  p.rows.reserve(p.rows.size() + rowsB.size());
  std::move(rowsB.begin(), rowsB.end(), std::back_inserter(p.rows));
  if (route == ListRoute::smart) removeDuplicateRows(p.rows);
  const auto lastGroup = [&](int k, int g) { return groupText(last[k], ListPageScan::kWhole[k] + g); };
  if (last[ListPageScan::kPrev] != CompiledPattern::unset) p.prevLink = lastGroup(ListPageScan::kPrev, 1);
  if (last[ListPageScan::kNext] != CompiledPattern::unset) p.nextLink = lastGroup(ListPageScan::kNext, 1);
  if (last[ListPageScan::kCounter] != CompiledPattern::unset)
    p.counter = lastGroup(ListPageScan::kCounter, 1) + "/" + lastGroup(ListPageScan::kCounter, 2);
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
  out += section(page, adBlockStart(adScriptAddress),
                 "</td>\n\t\t\t</tr>\n\t\t</table>\n\t\t<div id=\"xdcontent\">\n");
  out += "\r\n";
  out += section(page, descriptionStart(selectScriptAddress), "<!-- google_ad_section_end -->\n");
  out += "\r\n";
  return out;
}

std::string cleanupPass(int pass, std::string_view text) {
  switch (pass) {
    case 1:
      return replaceMany(text, {{" ", ""}, {"<br>", "\r\n"}, {"\n\t", ""}, {"\t", ""}, {"<br/>", "\r\n"}});
    case 2:
      return replaceMany(text, {{"<u>", ""}, {"</u>", ""}, {"<em>", ""}, {"</em>", ""}});
    case 3:
      return replaceMany(text, {{"</p>", ""}, {"<p>", ""}});
    case 4:
      return replaceMany(text, {{"<imgsrc=\"", "\r\n【图片:"_gbk}, {"\"name=\"xd_pic\"alt=\"", "】["_gbk}, {"\">", "]\r\n"}});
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
    case 7:
      return replaceMany(text, {{"&nbsp;", ""}});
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
    default:
      return std::string(text);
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
  for (int i = 1; i <= n; ++i)
    links.push_back({re.subMatchText(i, 1), linkItemText(re.subMatchText(i, 2), re.subMatchText(i, 3))});
  return links;
}

DetailPage parseDetailPage(std::string_view page, std::string_view adScriptAddress,
                           std::string_view selectScriptAddress) {
  return {cleanDetailContent(detailSections(page, adScriptAddress, selectScriptAddress)), parseDetailLinks(page)};
}

std::string catalogueText(std::string_view body) { return utf8ToGbk(body.substr(0, body.find('\0'))); }

}  // namespace vidorra
