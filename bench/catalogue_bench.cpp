// Catalogue parsing speed: a 1 MB list page through the smart route (both
// row patterns, paging, duplicates removed; in one pass and pattern by
// pattern), and the nine cleanup passes
// over the sections of a typical detail page. The pages come from the
// demo site's generator.
#include <benchmark/benchmark.h>

#include "app/catalogue/parse.h"
#include "demo/catalogue.h"
#include "web/text/gbk.h"

namespace {

constexpr int kCatalogue = 67;
const std::string kBase = "http://127.0.0.1:18561";

// List pages of one category joined until the text holds 1 MB.
const std::string& megabyteListPage() {
  static const std::string page = [] {
    demo::CatalogueSite site(demo::CatalogueSite::kDefaultSeed, kBase, kBase + "/pagead/show_ads.js",
                             kBase + "/js/select.js");
    std::string utf8;
    for (int p = 1; utf8.size() < (1u << 20); p = p % site.pageCount(kCatalogue) + 1)
      utf8 += *site.listPage(kCatalogue, p);
    std::string gbk = vidorra::gbkFromUtf8(utf8);
    gbk.resize(1u << 20);
    return gbk;
  }();
  return page;
}

void BM_ListParseSmart(benchmark::State& state) {
  const std::string& page = megabyteListPage();
  std::size_t rows = 0;
  for (auto _ : state) {
    vidorra::ListPage p = vidorra::parseListPage(page, vidorra::ListRoute::smart);
    rows = p.rows.size();
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListParseSmart)->Unit(benchmark::kMillisecond);

// The same page pattern by pattern (each row pattern, then each paging
// pattern, over the whole page): the yardstick of the one-pass parser, in
// the same run and so under the same machine load.
void BM_ListParseSmartByRules(benchmark::State& state) {
  const std::string& page = megabyteListPage();
  for (auto _ : state) benchmark::DoNotOptimize(vidorra::parseListPageByRules(page, vidorra::ListRoute::smart));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ListParseSmartByRules)->Unit(benchmark::kMillisecond);

void BM_DetailClean(benchmark::State& state) {
  const std::string ad = kBase + "/pagead/show_ads.js", select = kBase + "/js/select.js";
  demo::CatalogueSite site(demo::CatalogueSite::kDefaultSeed, kBase, ad, select);
  const int id = site.rows(kCatalogue, 1)[5].id;
  const std::string page = vidorra::gbkFromUtf8(*site.detailPage(kCatalogue, id));
  const std::string sections = vidorra::detailSections(page, ad, select);
  for (auto _ : state) benchmark::DoNotOptimize(vidorra::cleanDetailContent(sections));
  state.counters["bytes"] = static_cast<double>(sections.size());
}
BENCHMARK(BM_DetailClean)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
