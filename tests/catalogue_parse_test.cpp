// Catalogue parsers over small fixture pages: both row layouts and the
// column mapping of each route, the online marker, paging links and
// counters, duplicate removal, the detail sections, each cleanup pass and
// the link items.
#include <gtest/gtest.h>

#include <random>

#include "app/catalogue/parse.h"
#include "demo/catalogue.h"
#include "web/text/gbk.h"

using namespace vidorra;

namespace {

// The online marker as the list pages carry it. The parser rewrites it in the size and address
// columns, and ListRows.OnlineMarkerInSizeAndAddressOnly also builds an upper-case copy of it.
const std::string kOnline = "<img src=\"/images/sword03.gif\" alt=\"在线视频\"/>";

// One row of a list page as the catalogue site writes it (UTF-8), in
// layout A or B.
std::string rowA(const std::string& date, const std::string& href, const std::string& title, const std::string& after,
                 const std::string& size) {
  // Layout A passes background "#FFFFFF" and false to the demo generator, so these fixtures use
  // the demo site's own row markup.
  return demo::listRowHtml("#FFFFFF", date, href, title, after, false, size);
}

std::string rowB(const std::string& date, const std::string& href, const std::string& title, const std::string& after,
                 const std::string& size) {
  // Layout B differs from A only in the background "#F7F7F7" and the true flag. As
  // ListRows.ARowMatchesOnlyItsOwnLayout notes, this row holds a line break before its "</td>".
  return demo::listRowHtml("#F7F7F7", date, href, title, after, true, size);
}

// Fixtures are written in UTF-8 and the parsers read GBK, so every page and every expected value
// goes through this before a comparison.
std::string g(const std::string& utf8) { return gbkFromUtf8(utf8); }

ListRow row(const std::string& title, const std::string& rec, const std::string& size, const std::string& date,
            const std::string& address) {
  // Fields follow ListRow's brace order: title, column-1 text, size, date, address. Each is
  // converted to GBK.
  return {g(title), g(rec), g(size), g(date), g(address)};
}

// Fixture titles beginning with the byte 0x81 are GBK bytes already.
std::string gbkOf(const std::string& t) { return !t.empty() && t[0] == '\x81' ? t : g(t); }

// Reduces rows to their titles, so tests can compare order and survivors without building whole
// rows.
std::vector<std::string> titles(const std::vector<ListRow>& rows) {
  std::vector<std::string> t;
  for (const auto& r : rows) t.push_back(r.title);
  return t;
}

}  // namespace

TEST(ListRoute, ExactRouteTextsOnly) {
  const struct {
    const char* text;
    ListRoute route;
  } cases[] = {
      {"线路一", ListRoute::one}, {"线路二", ListRoute::two}, {"智  能", ListRoute::smart}, {"智 能", ListRoute::none},
      {"智能", ListRoute::none},  {"", ListRoute::none},      {"线路一 ", ListRoute::none}, {"线路三", ListRoute::none},
  };
  // Only exact texts map. Two spaces inside "智  能" select smart, while one space or none selects
  // none. A trailing space or an unknown route also gives none. The streamed text names the
  // failing case.
  for (const auto& c : cases) EXPECT_EQ(listRouteFromText(g(c.text)), c.route) << c.text;
}

TEST(ListRows, ColumnMappingOfEachRoute) {
  // Three rows in the order A, B, A. The whole page, table tags included, is converted to GBK at
  // once.
  const std::string page = g("<table>\n" + rowA("2010-11-02", "/Soft/73/1.html", "PS教程 A", "荐", "120.5 MB") +
                             rowB("2010-11-01", "/Soft/73/2.html", "PS教程 B", "", "1.2 GB") +
                             rowA("2010-10-30", "/Soft/73/3.html", "PS教程 C", "", "8.0 MB") + "</table>\n");

  // Route one keeps just the layout-A rows, in page order, with the text after the link ("荐" or
  // empty) as the second field.
  EXPECT_EQ(parseListRows(page, ListRoute::one),
            (std::vector<ListRow>{row("PS教程 A", "荐", "120.5 MB", "2010-11-02", "/Soft/73/1.html"),
                                  row("PS教程 C", "", "8.0 MB", "2010-10-30", "/Soft/73/3.html")}));
  // Route two always shows "荐" in column 1.
  EXPECT_EQ(parseListRows(page, ListRoute::two),
            (std::vector<ListRow>{row("PS教程 B", "荐", "1.2 GB", "2010-11-01", "/Soft/73/2.html")}));
  // Smart: the pattern-A rows first, then the pattern-B rows.
  EXPECT_EQ(titles(parseListRows(page, ListRoute::smart)),
            (std::vector<std::string>{g("PS教程 A"), g("PS教程 C"), g("PS教程 B")}));
  // With route none no rows come back, even from a page full of rows.
  EXPECT_TRUE(parseListRows(page, ListRoute::none).empty());
}

TEST(ListRows, ARowMatchesOnlyItsOwnLayout) {
  // A layout-B row holds a line break before "</td>": "." does not cross
  // it, so pattern A cannot take it, and pattern B needs the "</tr>" line.
  const std::string b = g(rowB("d", "/b", "B", "x", "1 MB"));
  // The B row alone: route one finds nothing and route two finds exactly one row.
  EXPECT_TRUE(parseListRows(b, ListRoute::one).empty());
  ASSERT_EQ(parseListRows(b, ListRoute::two).size(), 1u);
  const std::string a = g(rowA("d", "/a", "A", "x", "1 MB"));
  // In the same way, route two does not take a layout-A row.
  EXPECT_TRUE(parseListRows(a, ListRoute::two).empty());
  // A CR LF page does not match the line-feed patterns.
  std::string crlf;
  // Builds the CR LF copy byte by byte; every other byte is unchanged.
  for (char c : a) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(parseListRows(crlf, ListRoute::one).empty());
}

TEST(ListRows, OnlineMarkerInSizeAndAddressOnly) {
  std::string upper = kOnline;
  // ASCII-only upper-casing. The UTF-8 bytes of the Chinese alt text are all 0x80 or above, so
  // they are left as they are.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Row A carries the marker in its address, its column-1 text and as its whole size. Row B has
  // the upper-case marker before "2 MB".
  const std::string page = g(rowA("d1", "/Soft/1.html" + kOnline, "T1", kOnline, kOnline) +
                             rowB("d2", "/Soft/2.html", "T2", "", upper + " 2 MB"));
  // The smart route parses both layouts with the A rows first, which fixes the indexes below.
  const auto rows = parseListRows(page, ListRoute::smart);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size, g("[在线]"));
  EXPECT_EQ(rows[0].address, g("/Soft/1.html[在线]"));
  EXPECT_EQ(rows[0].recommended, g(kOnline));  // column 1 is not marked
  EXPECT_EQ(rows[1].size, g("[在线] 2 MB"));   // letter case ignored
  // markOnline replaces every occurrence, not only the first.
  EXPECT_EQ(markOnline(g("a" + kOnline + "b" + kOnline)), g("a[在线]b[在线]"));
}

TEST(ListPage, PagingLinksAndCounter) {
  struct Case {
    const char* name;
    std::string tail;
    std::optional<std::string> prev, next, counter;
  } cases[] = {
      {"first page",
       "<a href=\"/L_T1.html\">首页</a>\n<a href=\"/L_T2.html\">下一页</a>  <a href=\"/L_T9.html\">尾页</a>\n"
       "页次：<font color=red>1</font>/9 <b>30</b>个教程/页\n",
       std::nullopt, "/L_T2.html", "1/9"},
      {"middle page",
       "<a href=\"/L_T1.html\">首页</a>  <a href=\"/L_T4.html\">上一页</a>\n"
       "<a href=\"/L_T6.html\">下一页</a>  <a href=\"/L_T9.html\">尾页</a>\n"
       "页次：<font color=red>5</font>/9 <b>30</b>个教程/页\n",
       "/L_T4.html", "/L_T6.html", "5/9"},
      {"last page, counter in capitals",
       "<a href=\"/L_T1.html\">首页</a>  <a href=\"/L_T8.html\">上一页</a>\n"
       "页次：<FONT COLOR=RED>9</FONT>/9 <B>30</B>\n",
       "/L_T8.html", std::nullopt, "9/9"},
      {"no paging", "<p>nothing here</p>", std::nullopt, std::nullopt, std::nullopt},
      {"previous link needs two spaces after </a>",
       "<a href=\"/L_T1.html\">首页</a> <a href=\"/L_T4.html\">上一页</a>\n", std::nullopt, std::nullopt, std::nullopt},
      {"the last of several wins",
       "</a>  <a href=\"/p1\">上一页</a>\n<a href=\"/n1\">下一页</a>\n页次：<font color=red>1</font>/2 <b>\n"
       "</a>  <a href=\"/p2\">上一页</a>\n<a href=\"/n2\">下一页</a>\n页次：<font color=red>2</font>/2 <b>\n",
       "/p2", "/n2", "2/2"},
  };
  // Each tail follows the same single layout-A row and is parsed with route one, so the row count
  // is 1 in every case. The one-space tail has no next link or counter either, so all three are
  // absent. The case with two blocks expects "/p2", "/n2" and "2/2", so a later match replaces an
  // earlier one. The capitals case shows that the counter's tags match in any case.
  for (const auto& c : cases) {
    const ListPage p = parseListPage(g(rowA("d", "/x", "t", "", "1 MB") + c.tail), ListRoute::one);
    // Converts an expected value to GBK when one is given; an absent value stays nullopt.
    const auto opt = [](const std::optional<std::string>& s) { return s ? std::optional(g(*s)) : std::nullopt; };
    EXPECT_EQ(p.prevLink, opt(c.prev)) << c.name;
    EXPECT_EQ(p.nextLink, opt(c.next)) << c.name;
    EXPECT_EQ(p.counter, opt(c.counter)) << c.name;
    EXPECT_EQ(p.rows.size(), 1u) << c.name;
  }
  // Paging is taken from the page whatever the route, also with none.
  const ListPage none = parseListPage(g(rowA("d", "/x", "t", "", "1") + "<a href=\"/n\">下一页</a>"), ListRoute::none);
  EXPECT_TRUE(none.rows.empty());
  // "/n" is plain ASCII, so it needs no GBK conversion before the comparison.
  EXPECT_EQ(none.nextLink, "/n");
}

TEST(RemoveDuplicateRows, OneLaterCopyPerRow) {
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"a", "b", "c"}, {"a", "b", "c"}},
      {{"Java 教程", "java 教程"}, {"Java 教程"}},   // letter case ignored
      {{"x", "X", "x"}, {"x", "x"}},                 // three copies keep two
      {{"x", "x", "x", "x"}, {"x", "x"}},            // four keep two
      {{"x", "x", "x", "x", "x"}, {"x", "x", "x"}},  // five keep three
      {{"a", "b", "A", "B", "a"}, {"a", "b", "a"}},
      {{"", "", "t"}, {"", "t"}},                            // empty titles are titles too
      {{"教程", "教程 "}, {"教程", "教程 "}},                // whole-title comparison
      {{"\x81\x41", "\x81\x61"}, {"\x81\x41", "\x81\x61"}},  // trail bytes are not letters
  };
  for (const auto& c : cases) {
    std::vector<ListRow> rows;
    // Only the title is set. gbkOf passes the raw 0x81 fixtures through, so the two titles whose
    // second bytes equal ASCII 'A' and 'a' reach the pass unchanged and must not fold together.
    for (const auto& t : c.in) rows.push_back({gbkOf(t), "", "", "", ""});
    // Worked example with four "x" titles. Row 0's title removes row 1, leaving three rows. Row
    // 1's title then removes row 2, leaving two. Later steps find no row past their index. Five
    // copies lose rows 1 and 2 the same way and keep three.
    removeDuplicateRows(rows);
    std::vector<std::string> want;
    for (const auto& t : c.out) want.push_back(gbkOf(t));
    EXPECT_EQ(titles(rows), want) << c.in.size() << " rows starting " << c.in[0];
  }
}

TEST(RemoveDuplicateRows, SameAsTheRowByRowPassOverRandomLists) {
  // The pass as a list box runs it: n rows at the start; for i from 1 to
  // n, the title of row i-1 ("" once gone), then delete the first row at
  // index i or later with that title, ignoring case.
  const auto literalPass = [](std::vector<ListRow> rows) {
    // n is fixed at the starting size, so the loop runs n times even after rows are erased.
    const std::size_t n = rows.size();
    for (std::size_t i = 1; i <= n; ++i) {
      // When erasures leave fewer than i rows, t becomes empty. j then starts past the last index,
      // so such a step erases nothing.
      const std::string t = i - 1 < rows.size() ? rows[i - 1].title : std::string();
      for (std::size_t j = i; j < rows.size(); ++j)
        if (gbkEqualsIgnoringCase(rows[j].title, t)) {
          rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(j));
          // At most one row goes per step, which is why three copies keep two.
          break;
        }
    }
    return rows;
  };
  // The fixed seed makes every run check the same 500 lists, so a failing round can be repeated.
  std::mt19937 rng(7);
  // The pool mixes pairs that differ only in case, an empty title and the two raw GBK pairs.
  const char* pool[] = {"a", "A", "b", "B", "教程", "", "Ab", "aB", "\x81\x41", "\x81\x61"};
  for (int round = 0; round < 500; ++round) {
    // Lists of 0 to 13 rows, the empty list included.
    std::vector<ListRow> rows(rng() % 14);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].title = gbkOf(pool[rng() % std::size(pool)]);
      // Each address is the row's starting index, so the comparison also checks which copy of a
      // title survived, not just how many.
      rows[i].address = std::to_string(i);
    }
    std::vector<ListRow> fast = rows;
    removeDuplicateRows(fast);
    // ASSERT stops at the first round that differs.
    ASSERT_EQ(fast, literalPass(rows)) << "round " << round;
  }
}

TEST(ListRows, SmartRouteRemovesTheOtherLayoutsCopies) {
  const std::string page =
      g(rowA("d1", "/1", "Maya 2011 教程", "", "1 MB") + rowB("d2", "/2", "MAYA 2011 教程", "", "2 MB") +
        rowB("d3", "/3", "Flash CS5", "", "3 MB") + rowA("d4", "/4", "Flash CS5", "荐", "4 MB") +
        rowB("d5", "/5", "flash cs5", "", "5 MB"));
  // Traced: the smart list is Maya, Flash(/4), MAYA, Flash(/3), flash(/5). Maya removes MAYA.
  // Flash(/4), now at index 1, removes Flash(/3). flash(/5) has nothing after it.
  const auto rows = parseListRows(page, ListRoute::smart);
  // A rows: Maya(/1), Flash(/4); B rows: MAYA(/2), Flash(/3), flash(/5).
  // Maya keeps /1; the three Flash copies keep the first and the third.
  std::vector<std::string> addresses;
  for (const auto& r : rows) addresses.push_back(r.address);
  EXPECT_EQ(addresses, (std::vector<std::string>{"/1", "/4", "/5"}));
}

// --- Detail pages --------------------------------------------------------------

namespace {

// Script addresses that detailSections and parseDetailPage take as markers. detailPage writes kAd
// into the first cell, and kSelect into the head and again at the start of the description block.
const std::string kAd = "http://ads.example/pagead/show_ads.js";
const std::string kSelect = "http://static.example/js/select.js";

std::string detailPage(bool withInfo, bool withDescription, const std::string& description,
                       const std::string& downloads) {
  std::string h = "<html><head><script type=\"text/javascript\" src=\"" + kSelect + "\"></script></head><body>\n";
  h += "\t<h1>PS 教程[RMVB]</h1>\n\t\t<table>\n\t\t\t<tr>\n\t\t\t\t<td width=\"300\">\n";
  if (withInfo)
    h += "<script type=\"text/javascript\"\r\nsrc=\"" + kAd + "\">\r\n</script>\n\t\t\t\t</td>\n\t\t\t\t<td>";
  else h += "<!-- 广告 -->\n\t\t\t\t</td>\n\t\t\t\t<td>";
  h += "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomKind\"><b>资料类型：</b>视频教程</div>";
  h += "</td>\n\t\t\t</tr>\n\t\t</table>\n\t\t<div id=\"xdcontent\">\n";
  h += "<script type=\"text/javascript\" src=\"" + kSelect + "\"></script>\n\t\t\t\t";
  // With a description, its text sits between the two google_ad_section comments. Without one, a
  // plain comment comes before it and no end comment follows.
  h += withDescription ? "<!-- google_ad_section_start -->" : "<!-- 简介 -->";
  h += description;
  if (withDescription) h += "<!-- google_ad_section_end -->\n";
  // Download rows, if any, come after the description block and before the closing tags.
  h += "\t\t</div>\n" + downloads + "</body></html>\n";
  return h;
}

std::string linkRow(const std::string& address, const std::string& name, const std::string& size) {
  // In a download row, the checkbox value and the link both carry the address, the link text is
  // the name, and the second cell is the size. "<td  " has two spaces, which DetailLinks relies
  // on.
  return "<tr>\n<td  align=\"left\" width=\"86%\"><input type=\"checkbox\" name=\"down_url\" value=\"" + address +
         "\">  <a href=\"" + address + "\">" + name + "</a></td><td align=\"center\" nowrap>" + size + "</td>\n</tr>\n";
}

}  // namespace

TEST(DetailSections, TitleInformationAndDescription) {
  // The information section as the page holds it: everything between the second cell's "<td>" and
  // its "</td>".
  const std::string info = "\n\t\t\t\t<div class=\"iptcom\" id=\"iptcomKind\"><b>资料类型：</b>视频教程</div>";
  const struct {
    bool info, description;
    std::string want;
  } cases[] = {
      {true, true, "PS 教程[RMVB]\r\n" + info + "\r\n<p>简介</p>\n\r\n"},
      {false, true, "PS 教程[RMVB]\r\n\r\n<p>简介</p>\n\r\n"},
      {true, false, "PS 教程[RMVB]\r\n" + info + "\r\n\r\n"},
  };
  // The result is the title, the information and the description, each followed by CR LF. A
  // section that is not found stays empty, so with no description markers the description text is
  // dropped even though the page holds it.
  for (const auto& c : cases)
    EXPECT_EQ(detailSections(g(detailPage(c.info, c.description, "<p>简介</p>\n", "")), kAd, kSelect), g(c.want))
        << c.info << c.description;
  // Other script addresses: neither marker is found.
  EXPECT_EQ(detailSections(g(detailPage(true, true, "x", "")), "http://other/ad.js", "http://other/s.js"),
            g("PS 教程[RMVB]\r\n\r\n\r\n"));
  // A fetch that failed: three empty sections.
  EXPECT_EQ(detailSections("", kAd, kSelect), "\r\n\r\n\r\n");
}

TEST(CleanupPasses, EachPassAlone) {
  const struct {
    int pass;
    const char* in;
    const char* out;
  } cases[] = {
      {1, "a b<br>c<BR/>d\n\te\tf", "ab\r\nc\r\ndef"},  // "<br/>" is the last pair
      {1, "x\n\t\ty\nz", "xy\nz"},                      // "\n\t" first, then the other tab
      {2, "<u>a</u><EM>b</em>", "ab"},
      {3, "<p>a</p><P>b</P>", "ab"},
      {4, "<imgsrc=\"http://h/p.jpg\"name=\"xd_pic\"alt=\"截图\">", "\r\n【图片:http://h/p.jpg】[截图]\r\n"},
      {4, "<pclass=\"inner_content\">x", "<pclass=\"inner_content]\r\nx"},
      {5, "<strong>a</strong><pclass=\"inner_content]<divclass=\"iptcom\"id=\"iptcomKind]b</div>", "ab"},
      {6, "<b>a</b><divclass=\"iptcom\"id=\"iptcomFiletype]<divclass=\"iptcom\"id=\"iptcomTrack]&hellip;&HELLIP;",
       "a……"},
      {7, "a&nbsp;b&NBSP;c", "abc"},
      {8,
       "<divclass=\"iptcom\"id=\"iptcomVersion]1<divclass=\"iptcom-multiline\"id=\"iptcomCompany]2"
       "<divclass=\"iptcom-multiline\"id=\"IptcomISBN]3<divclass=\"iptcom\"id=\"iptcomTime]4"
       "<divclass=\"iptcom\"id=\"iptcomCountry]5",
       "12345"},
      {9,
       "<divclass=\"iptcom\"id=\"iptcomLanguageWriting]1<divclass=\"iptcom\"id=\"iptcomContents]2"
       "<divclass=\"iptcom-multiline\"id=\"iptcomDirector]3<divclass=\"iptcom\"id=\"iptcomCname]4",
       "1234"},
      {10, "<b>kept</b>", "<b>kept</b>"},
  };
  // Each case runs one numbered pass alone over GBK input. The inputs already look like earlier
  // passes' output, with spaces gone and '">' turned into ']'. Pass 1 drops spaces, tabs and
  // "\n\t" and turns br tags into CR LF, but keeps a lone "\n". Pass 4 rewrites an image tag as
  // its address and alt text on a line of its own. Pass 10 changes nothing.
  for (const auto& c : cases) EXPECT_EQ(cleanupPass(c.pass, g(c.in)), g(c.out)) << "pass " << c.pass << ": " << c.in;
}

TEST(CleanupPasses, AllNineInOrderOverADetailPage) {
  const std::string description =
      "<p class=\"inner_content\"><strong>【教程简介】</strong><br/>\n"
      "\t&nbsp;&nbsp;本套<b>PS 教程</b>由<u>王伟</u>老师主讲&hellip;&HELLIP;<br>\n"
      "\t全程<em>高清录制</em>。</p>\n"
      "<p><img src=\"http://h/uploads/pic/1.jpg\" name=\"xd_pic\" alt=\"PS 教程 截图\"></p>\n";
  const std::string page = g(detailPage(true, true, description, ""));
  const std::string want =
      "PS教程[RMVB]\r\n\r\n"
      "资料类型：视频教程\r\n\r\n"
      "【教程简介】\r\n本套PS教程由王伟老师主讲……\r\n全程高清录制。\n\r\n"
      "【图片:http://h/uploads/pic/1.jpg】[PS教程截图]\r\n\n\r\n";
  // The content is the three sections after the cleanup passes. The title loses its space, the
  // markup and &nbsp; go, &hellip; in either case becomes "…", and the image becomes its address
  // and alt text.
  EXPECT_EQ(parseDetailPage(page, kAd, kSelect).content, g(want));
}

TEST(LinkItems, TwentyThreeByteRule) {
  const struct {
    std::string name, want;
  } cases[] = {
      {"Lesson01_Introduce.rmvb", "Lesson01_Introduce.rmvb          | 12.5 MB"},  // 23 bytes: whole
      {"Lesson01_Introduce.rmvbX", "Lesson01_Introduce.rmvb...      | 12.5 MB"},  // 24 bytes: cut
      {"Part01.avi", "Part01.avi          | 12.5 MB"},
      {"", "          | 12.5 MB"},
  };
  // Names of up to 23 bytes stay whole and get ten spaces. Longer names are cut to 23 bytes and
  // get "..." and six spaces. The spaces are a fixed count, not padding to a column: "Part01.avi"
  // also gets ten.
  for (const auto& c : cases) EXPECT_EQ(linkItemText(c.name, "12.5 MB"), c.want) << c.name;
  // Twelve double-byte characters are 24 bytes: cut after eleven and a half.
  const std::string twelve = g("一二三四五六七八九十甲乙");
  ASSERT_EQ(twelve.size(), 24u);
  // The cut counts bytes, so it falls inside the twelfth character and keeps only that character's
  // first byte.
  EXPECT_EQ(linkItemText(twelve, "1 MB"), twelve.substr(0, 23) + "...      | 1 MB");
  const std::string eleven = g("一二三四五六七八九十甲");
  // Eleven characters plus "x" make exactly 23 bytes, so nothing is cut.
  EXPECT_EQ(linkItemText(eleven + "x", "1 MB"), eleven + "x          | 1 MB");
}

TEST(DetailLinks, AddressesAndItemsStayAligned) {
  const std::string downloads = linkRow("ed2k://|file|Part01.rmvb|1|A|/", "Part01.rmvb", "10.0 MB") +
                                linkRow("http://h/down/1/2/x.mp4", "Lesson02_Introduction.mp4", "20.0 MB") +
                                linkRow("http://h/down/1/3/y", "第03集.rmvb", "30.0 MB");
  // Each DetailLink holds the address, the item text and the name. "Lesson02_Introduction.mp4" is
  // 25 bytes, so its item is cut to 23. ASCII addresses and names need no GBK conversion.
  const auto links = parseDetailLinks(g(detailPage(true, true, "", downloads)));
  EXPECT_EQ(
      links,
      (std::vector<DetailLink>{
          {"ed2k://|file|Part01.rmvb|1|A|/", g("Part01.rmvb          | 10.0 MB"), "Part01.rmvb"},
          {"http://h/down/1/2/x.mp4", g("Lesson02_Introduction.m...      | 20.0 MB"), "Lesson02_Introduction.mp4"},
          {"http://h/down/1/3/y", g("第03集.rmvb          | 30.0 MB"), g("第03集.rmvb")},
      }));
  // A page with no download rows gives no links.
  EXPECT_TRUE(parseDetailLinks(g(detailPage(true, true, "", ""))).empty());
  // One space after "<td" is another table.
  std::string oneSpace = linkRow("a", "b", "c");
  // Deletes the second of the two spaces after "<td".
  oneSpace.erase(oneSpace.find("<td  ") + 3, 1);
  EXPECT_TRUE(parseDetailLinks(g(oneSpace)).empty());
}

TEST(CatalogueText, Utf8BodyToGbkUpToTheFirstZeroByte) {
  const std::string body = std::string("标题<a>") + '\0' + "rest";
  // Everything from the zero byte on is dropped, and the rest is converted from UTF-8 to GBK.
  EXPECT_EQ(catalogueText(body), g("标题<a>"));
  EXPECT_EQ(catalogueText(""), "");
}
