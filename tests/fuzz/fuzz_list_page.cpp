// Whole list pages in every route, and the page text conversion: no crash.
#include <cstdint>
#include <string>

#include "app/catalogue/parse.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  for (auto route : {vidorra::ListRoute::one, vidorra::ListRoute::two}) (void)vidorra::parseListPage(page, route);
  const vidorra::ListPage smart = vidorra::parseListPage(page, vidorra::ListRoute::smart);
  (void)smart;
  (void)vidorra::catalogueText(page);
  return 0;
}
