// Whole list pages in every route, and the page text conversion: no crash,
// and the one-pass parser gives exactly what the pattern-by-pattern parser
// gives, whatever the page holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/catalogue/parse.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool samePage(const vidorra::ListPage& a, const vidorra::ListPage& b) {
  return a.rows == b.rows && a.prevLink == b.prevLink && a.nextLink == b.nextLink && a.counter == b.counter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  for (auto route : {vidorra::ListRoute::one, vidorra::ListRoute::two, vidorra::ListRoute::smart}) {
    if (!samePage(vidorra::parseListPage(page, route), vidorra::parseListPageByRules(page, route))) {
      std::fprintf(stderr, "one-pass and rule-by-rule list parsers differ (route %d)\n", static_cast<int>(route));
      std::abort();
    }
  }
  (void)vidorra::catalogueText(page);
  return 0;
}
