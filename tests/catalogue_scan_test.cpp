// The one-pass list page parser against the pattern-by-pattern rules: the
// same rows (in the same order), paging links and counter for every route,
// on the demo catalogue's pages, on pages made to catch a one-pass scan out
// (one pattern's match starting inside another's) and on random pages
// pieced together from the patterns' own fragments.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/catalogue/parse.h"
#include "demo/catalogue.h"
#include "web/text/gbk.h"

using namespace vidorra;

namespace {

// Every route is compared, none included, so the paging found on a page whose rows are ignored is
// checked too.
constexpr ListRoute kRoutes[] = {ListRoute::none, ListRoute::one, ListRoute::two, ListRoute::smart};

std::string g(const std::string& utf8) { return gbkFromUtf8(utf8); }

// Compares both parsers on `page` (GBK) for every route.
void expectSameAsRules(const std::string& page, const std::string& what) {
  for (ListRoute route : kRoutes) {
    // Labels any failure with the page and the route's enum value.
    SCOPED_TRACE(what + ", route " + std::to_string(static_cast<int>(route)));
    // parseListPage is the one-pass scan; parseListPageByRules gives the reference result it must
    // equal.
    const ListPage fast = parseListPage(page, route);
    const ListPage rules = parseListPageByRules(page, route);
    // Sizes are checked first, so the per-row loop never indexes past the shorter list.
    ASSERT_EQ(fast.rows.size(), rules.rows.size());
    for (std::size_t i = 0; i < fast.rows.size(); ++i) EXPECT_EQ(fast.rows[i], rules.rows[i]) << "row " << i;
    EXPECT_EQ(fast.prevLink, rules.prevLink);
    EXPECT_EQ(fast.nextLink, rules.nextLink);
    EXPECT_EQ(fast.counter, rules.counter);
    // parseListRows must also give the reference rows.
    EXPECT_EQ(parseListRows(page, route), rules.rows);
  }
}

// A row opens with an upper-case "<TR", a bgcolor, then a space, a line feed and ten spaces before
// the date cell. A and B differ here only in the colour.
const std::string kRowStartA = "<TR bgcolor=\"#FFFFFF\"> \n          <td>";
const std::string kRowStartB = "<TR bgcolor=\"#F7F7F7\"> \n          <td>";

std::string rowA(const std::string& date, const std::string& href, const std::string& title, const std::string& after,
                 const std::string& size) {
  // Layout A: the text after the link ends its cell directly at "</td>".
  return kRowStartA + date + "</td>\n          <td> <a href=\"" + href + "\">" + title + "</a>\n" + after +
         "</td>\n          <th>" + size + "</th>\n        </tr>\n";
}

std::string rowB(const std::string& date, const std::string& href, const std::string& title, const std::string& after,
                 const std::string& size) {
  // Layout B: a line feed comes between that text and "</td>".
  return kRowStartB + date + "</td>\n          <td> <a href=\"" + href + "\">" + title + "</a>\n" + after +
         "\n</td>\n          <th>" + size + "</th>\n        </tr>\n";
}

}  // namespace

TEST(ListPageScan, SameAsTheRulesOnTheDemoCataloguePages) {
  const std::string base = "http://127.0.0.1:18561";
  int pages = 0;
  // The default seed and seed 7 each generate a site.
  for (std::uint64_t seed : {demo::CatalogueSite::kDefaultSeed, std::uint64_t{7}}) {
    demo::CatalogueSite site(seed, base, base + "/pagead/show_ads.js", base + "/js/select.js");
    const std::vector<int>& catalogues = demo::CatalogueSite::catalogueNumbers();
    // Every fourth catalogue is checked.
    for (std::size_t c = 0; c < catalogues.size(); c += 4) {
      const int count = site.pageCount(catalogues[c]);
      // Pages 1, 2 and the last. For a short catalogue this can name one page twice, and any
      // number listPage gives no page for is skipped.
      for (int p : {1, 2, count}) {
        const auto page = site.listPage(catalogues[c], p);
        if (!page) continue;
        // catalogueText turns the page body into the GBK text that both parsers read.
        expectSameAsRules(catalogueText(*page), "catalogue " + std::to_string(catalogues[c]) + " page " +
                                                    std::to_string(p) + " seed " + std::to_string(seed));
        ++pages;
      }
    }
  }
  // More than 20 pages must have been compared, so a generator that yields few pages fails here.
  EXPECT_GT(pages, 20);
}

// A match of one pattern that begins inside the match of another is still
// found, and one inside an earlier match of the same pattern is not, as
// when each pattern scans the page alone.
TEST(ListPageScan, MatchesStartingInsideOtherMatches) {
  const struct {
    const char* name;
    std::string page;  // UTF-8
    std::size_t smartRows;
    std::optional<std::string> prev, next;
  } cases[] = {
      {"a layout-B row begins in the size cell of a layout-A row",
       kRowStartA + "d1</td>\n          <td> <a href=\"/a1\">t1</a>\nx</td>\n          <th><TR bgcolor=\"#2</th>y\"> \n"
                    "          <td>d2</td>\n          <td> <a href=\"/b2\">t2</a>\nz\n</td>\n          <th>s2</th>\n"
                    "        </tr>\n",
       2, std::nullopt, std::nullopt},
      {"a layout-A row begins inside an earlier layout-A row",
       kRowStartA + "d1</td>\n          <td> <a href=\"/a1\">t1</a>\nx</td>\n          <th><TR bgcolor=\"#3</th>w\"> \n"
                    "          <td>d2</td>\n          <td> <a href=\"/a2\">t2</a>\nz</td>\n          <th>s2</th>\n",
       1, std::nullopt, std::nullopt},
      {"a next link inside a previous link", "<p></a>  <a href=\"p\">下一页</a>q\">上一页</a>\n", 0, "p\">下一页</a>q",
       "p"},
      {"rows of both layouts interleaved, then paging twice (the last wins)",
       rowA("d1", "/1", "t1", "", "1MB") + rowB("d2", "/2", "t2", "推荐", "2MB") + rowA("d3", "/3", "T2", "", "3MB") +
           "</a>  <a href=\"/p1\">上一页</a>\n<a href=\"/n1\">下一页</a>\n</a>  <a href=\"/p2\">上一页</a>\n"
           "<a href=\"/n2\">下一页</a>\n",
       2, "/p2", "/n2"},
  };
  // In the first case, the text "<TR bgcolor=\"#2</th>y\"> \n" ends the A row's size cell and also
  // starts a B row, so smart finds both rows. In the third case, the previous link runs from "p"
  // to the later "\">上一页" and swallows a next link. That next link, "p", is still found inside it.
  for (const auto& c : cases) {
    const std::string page = g(c.page);
    expectSameAsRules(page, c.name);
    const ListPage p = parseListPage(page, ListRoute::smart);
    // Fourth case traced: smart lists the A rows t1(/1) and T2(/3), then the B row t2(/2). T2
    // removes t2, which leaves two rows.
    EXPECT_EQ(p.rows.size(), c.smartRows) << c.name;
    EXPECT_EQ(p.prevLink, c.prev ? std::optional(g(*c.prev)) : std::nullopt) << c.name;
    EXPECT_EQ(p.nextLink, c.next ? std::optional(g(*c.next)) : std::nullopt) << c.name;
  }
}

TEST(ListPageScan, SameAsTheRulesOnOddPages) {
  const std::string rows = rowA("d1", "/1", "标题一", "推荐", "1MB") + rowB("d2", "/2", "标题二", "", "2MB");
  const struct {
    const char* name;
    std::string page;  // GBK
  } cases[] = {
      {"empty", ""},
      {"letter case of the tags",
       g("<tr BGCOLOR=\"#x\"> \n          <TD>d</td>\n          <td> <A HREF=\"/u\">t</A>\n</TD>\n          "
         "<th>s</TH>\n"
         "<Tr bgColor=\"#y\"> \n          <td>d</TD>\n          <TD> <a href=\"/v\">t</a>\nz\n</td>\n"
         "          <TH>s</th>\n        </TR>\n")},
      {"rows after a zero byte", g(rows) + std::string(1, '\0') + g(rows)},
      {"carriage returns inside the lines",
       g(rowA("d\r", "/1\r", "t\r", "\r", "s\r") + rowB("d", "/2", "t", "\r", "s"))},
      {"bytes that are not GBK", g(rows) + rowA("d", "/x", "\x81\xFF\x80", "\xFE", "s") + g(rows)},
      {"a row cut short", g(rows + kRowStartA + "d</td>\n          <td> <a href=\"/cut\">")},
      {"counters, the last one wins", g("页次：<font color=red>1</font>/9 <b>\n页次：<font color=red>2</font>/9 <b>")},
  };
  // These pages are already GBK and go to both parsers without conversion. They cover mixed-case
  // tags, a zero byte between two copies of the rows, CRs inside cells, a row of raw unconverted
  // bytes, a row cut off mid-link and two counters.
  for (const auto& c : cases) expectSameAsRules(c.page, c.name);
}

// Random pages made of the patterns' own pieces, so that matches start,
// end and overlap in every way the pieces allow.
TEST(ListPageScan, SameAsTheRulesOnRandomPages) {
  // Fragments of the row, paging and counter patterns, plus filler, CR LF and the online marker.
  // Joined at random, they form partial and overlapping matches.
  const std::vector<std::string> pieces = {"<TR bgcolor=\"",
                                           "<tr BGCOLOR=\"",
                                           "#FFF",
                                           "\"> \n",
                                           "\">",
                                           " \n",
                                           "          <td>",
                                           "          <th>",
                                           "</td>\n",
                                           "</th>",
                                           "</th>\n",
                                           "\n</td>\n",
                                           "<td> <a href=\"",
                                           "</a>\n",
                                           "        </tr>\n",
                                           "\n",
                                           "\r\n",
                                           "/html/1.html",
                                           "标题",
                                           "推荐",
                                           "1.5MB",
                                           "2010-12-01",
                                           "<img src=\"/images/sword03.gif\" alt=\"在线视频\"/>",
                                           "</a>  <a href=\"",
                                           "<a href=\"",
                                           "\">上一页</a>",
                                           "\">下一页</a>",
                                           "页次：<font color=red>",
                                           "</font>/",
                                           " <b>",
                                           "x",
                                           "Title",
                                           "title",
                                           "          "};
  // The fixed seed builds the same 400 pages on every run.
  std::mt19937 random(20101201);
  for (int n = 0; n < 400; ++n) {
    std::string page;
    // Each page joins 1 to 120 items.
    const int length = 1 + static_cast<int>(random() % 120);
    for (int i = 0; i < length; ++i) {
      // About one item in ten is a whole row. A rows are titled "title" when n is a multiple of 3
      // and "Title" otherwise, and B rows are "title" with "推荐", so smart meets copies that differ
      // only in case. The addresses carry i.
      if (random() % 10 == 0) {
        page += random() % 2 ? rowA("d", "/a" + std::to_string(i), n % 3 ? "Title" : "title", "", "s")
                             : rowB("d", "/b" + std::to_string(i), "title", "推荐", "s");
      } else {
        page += pieces[random() % pieces.size()];
      }
    }
    // The whole page is converted to GBK, so the pieces' Chinese text reaches the parsers in the
    // encoding they read.
    expectSameAsRules(g(page), "random page " + std::to_string(n));
    // Stops at the first failing page, so one fault is not reported across hundreds of pages.
    if (HasFailure()) break;
  }
}
