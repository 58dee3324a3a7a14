// The walk over every list page of a category, over the demo site's pages
// as its generator makes them (no network), and the folding of titles the
// list filter compares.
#include <gtest/gtest.h>

#include <regex>

#include "app/catalogue/parse.h"
#include "app/catalogue/title_fold.h"
#include "app/catalogue/walk.h"
#include "demo/catalogue.h"  // the demo site's content generator
#include "web/text/gbk.h"

using namespace vidorra;

namespace {

constexpr const char* kBase = "http://catalogue.test";
using Site = demo::CatalogueSite;

std::string listAddress(int catalogue, int page) {
  return std::string(kBase) + "/List000/Catalog_" + std::to_string(catalogue) + "_T" + std::to_string(page) + ".html";
}

class WalkTest : public ::testing::Test {
 protected:
  Site site{Site::kDefaultSeed, kBase, "http://ads.test/pagead/show_ads.js", "http://static.test/js/select.js"};
  std::vector<std::string> fetched;

  // The page at an address of the demo site, parsed as the window does.
  ListPage read(const std::string& address, ListRoute route) {
    fetched.push_back(address);
    static const std::regex pattern(R"(/List000/Catalog_(\d+)_T(\d+)\.html$)");
    std::smatch m;
    if (!std::regex_search(address, m, pattern)) return {};
    const auto page = site.listPage(std::stoi(m[1]), std::stoi(m[2]));
    return page ? parseListPage(catalogueText(*page), route) : ListPage{};
  }

  std::vector<ListRow> walk(ListWalk& w, ListRoute route) {
    std::vector<ListRow> rows;
    while (!w.done()) {
      for (ListRow& r : w.take(read(w.next(), route))) rows.push_back(std::move(r));
    }
    return rows;
  }
};

TEST_F(WalkTest, CircleEndsTheWalkAndRepeatedEntryIsListedOnce) {
  ListWalk w(listAddress(Site::kWalkCatalogue, 1), kBase, 0);
  const std::vector<ListRow> rows = walk(w, ListRoute::one);

  // Pages 1 to 20, each once; page 20 leads back to page 7, which is not
  // fetched again.
  ASSERT_EQ(fetched.size(), static_cast<std::size_t>(Site::kWalkPages));
  for (int p = 1; p <= Site::kWalkPages; ++p) EXPECT_EQ(fetched[p - 1], listAddress(Site::kWalkCatalogue, p));
  EXPECT_EQ(w.pagesRead(), Site::kWalkPages);
  EXPECT_EQ(w.pageCount(), "20");
  EXPECT_EQ(w.lastPage().counter, std::optional<std::string>("20/20"));
  EXPECT_EQ(w.lastPage().nextLink,
            std::optional<std::string>("/List000/Catalog_93_T" + std::to_string(Site::kWalkLoopTarget) + ".html"));

  // Every row of every page in page order, without the one repeated
  // entry; no address twice.
  std::vector<std::string> expected;
  for (int p = 1; p <= Site::kWalkPages; ++p)
    for (const ListRow& r : read(listAddress(Site::kWalkCatalogue, p), ListRoute::one).rows)
      if (std::find(expected.begin(), expected.end(), r.address) == expected.end()) expected.push_back(r.address);
  std::vector<std::string> got;
  for (const ListRow& r : rows) got.push_back(r.address);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(w.rowsListed(), rows.size());
  const ListRow repeated = read(listAddress(Site::kWalkCatalogue, 2), ListRoute::one).rows.front();
  EXPECT_EQ(repeated, read(listAddress(Site::kWalkCatalogue, 1), ListRoute::one).rows.back());
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const ListRow& r) { return r.address == repeated.address; }),
            1);
}

TEST_F(WalkTest, SmartRouteRemovesDuplicateTitlesOnEachPage) {
  ListWalk w(listAddress(Site::kWalkCatalogue, 1), kBase, 0);
  const std::vector<ListRow> rows = walk(w, ListRoute::smart);
  std::size_t expected = 0;
  std::vector<std::string> seen;
  for (int p = 1; p <= Site::kWalkPages; ++p)
    for (const ListRow& r : read(listAddress(Site::kWalkCatalogue, p), ListRoute::smart).rows)
      if (std::find(seen.begin(), seen.end(), r.address) == seen.end()) {
        seen.push_back(r.address);
        ++expected;
      }
  EXPECT_EQ(rows.size(), expected);
}

TEST_F(WalkTest, EndsAtTheLastPageAtThePageLimitOrForABlankAddress) {
  // A category of a few pages: its last page has no "下一页" link.
  int few = 0;
  for (int n : Site::catalogueNumbers())
    if (site.pageCount(n) >= 2 && site.pageCount(n) <= 5) few = n;
  ASSERT_NE(few, 0);
  ListWalk all(listAddress(few, 1), kBase, 0);
  walk(all, ListRoute::one);
  EXPECT_EQ(all.pagesRead(), site.pageCount(few));
  EXPECT_FALSE(all.lastPage().nextLink.has_value());

  EXPECT_EQ(all.limitReached(), WalkLimit::none);

  // The page limit ends the walk only when a page it leaves unread follows:
  // page 20 leads back to page 7, so a limit of 20 reads every page.
  const struct {
    int maxPages;
    int pagesRead;
    WalkLimit limit;
  } limits[] = {{1, 1, WalkLimit::pages},  {3, 3, WalkLimit::pages},   {19, 19, WalkLimit::pages},
                {20, 20, WalkLimit::none}, {500, 20, WalkLimit::none}, {0, 20, WalkLimit::none}};
  for (const auto& c : limits) {
    fetched.clear();
    ListWalk limited(listAddress(Site::kWalkCatalogue, 1), kBase, c.maxPages);
    walk(limited, ListRoute::one);
    EXPECT_EQ(limited.pagesRead(), c.pagesRead) << c.maxPages;
    EXPECT_EQ(fetched.size(), static_cast<std::size_t>(c.pagesRead)) << c.maxPages;
    EXPECT_EQ(limited.limitReached(), c.limit) << c.maxPages;
    EXPECT_TRUE(limited.done());
  }

  ListWalk blank("  ", kBase, 0);
  EXPECT_TRUE(blank.done());
  EXPECT_TRUE(blank.take(ListPage{}).empty());
  EXPECT_EQ(blank.pagesRead(), 0);
}

TEST_F(WalkTest, TheRowLimitKeepsTheFirstRowsAndEndsTheWalk) {
  ListWalk whole(listAddress(Site::kWalkCatalogue, 1), kBase, 0);
  const std::vector<ListRow> all = walk(whole, ListRoute::one);
  const std::size_t firstPage = read(listAddress(Site::kWalkCatalogue, 1), ListRoute::one).rows.size();
  ASSERT_GT(firstPage, 5u);
  const struct {
    std::size_t maxRows;
    int pagesRead;
    WalkLimit limit;
  } cases[] = {
      {5, 1, WalkLimit::rows},          // within the first page
      {firstPage, 2, WalkLimit::rows},  // full after page 1: page 2's first new row ends it
      {all.size() - 1, Site::kWalkPages, WalkLimit::rows},
      {all.size(), Site::kWalkPages, WalkLimit::none},  // every row fits: the walk ends by itself
  };
  for (const auto& c : cases) {
    ListWalk w(listAddress(Site::kWalkCatalogue, 1), kBase, 0, c.maxRows);
    const std::vector<ListRow> rows = walk(w, ListRoute::one);
    ASSERT_EQ(rows.size(), c.maxRows) << c.maxRows;
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), all.begin())) << c.maxRows;
    EXPECT_EQ(w.rowsListed(), c.maxRows);
    EXPECT_EQ(w.pagesRead(), c.pagesRead) << c.maxRows;
    EXPECT_EQ(w.limitReached(), c.limit) << c.maxRows;
  }
}

TEST_F(WalkTest, ProgressTextAndPageCountFromTheCounter) {
  ListWalk w(listAddress(Site::kWalkCatalogue, 1), kBase, 0);
  EXPECT_EQ(w.progressText(1), gbkFromUtf8("第 1 页"));
  ListPage page;
  page.counter = "1/20";
  page.nextLink = "/next.html";
  w.take(page);
  EXPECT_EQ(w.progressText(2), gbkFromUtf8("第 2/20 页"));
  // A counter that holds no plain number keeps the count known so far.
  page.counter = "2/<b>x</b>";
  page.nextLink = "/next2.html";
  w.take(page);
  EXPECT_EQ(w.pageCount(), "20");
  // A page linking to itself ends the walk.
  page.nextLink = "/next2.html";
  w.take(page);
  EXPECT_TRUE(w.done());
}

TEST(TitleFoldTest, LatinCaseAndTraditionalCharactersFold) {
  const TitleFold& f = TitleFold::instance();
  ASSERT_TRUE(f.chineseFolds()) << "OpenCC's t2s.json was not found";
  struct Case {
    const char16_t* title;
    const char16_t* typed;
    bool found;
  } cases[] = {
      {u"PS抠图 Photoshop视频教程", u"视频", true},
      {u"PS抠图 Photoshop视频教程", u"視頻", true},    // traditional typed, simplified title
      {u"Blender 2.5 從入門到精通", u"从入门", true},  // simplified typed, traditional title
      {u"Blender 2.5 從入門到精通", u"BLENDER", true},
      {u"Blender 2.5 從入門到精通", u"bLeNdEr 2.5", true},
      {u"Blender 2.5 從入門到精通", u"blender 3", false},
      {u"ΑΒΓ Greek", u"αβγ", false},  // only A to Z fold
      {u"ＡＢＣ wide", u"ａｂｃ", false},
      {u"short", u"", true},
      {u"ab", u"abc", false},
      {u"", u"a", false},
  };
  for (const Case& c : cases) {
    const std::u16string needle = f.fold(c.typed);
    EXPECT_EQ(f.contains(c.title, needle), c.found) << "case " << (&c - cases);
  }
}

}  // namespace
