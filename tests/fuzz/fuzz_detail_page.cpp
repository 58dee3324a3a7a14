// Whole detail pages: sections, cleaning and links; no crash.
#include <cstdint>
#include <string>

#include "app/catalogue/parse.h"
#include "tests/fuzz/fuzz_support.h"

// Each detail-page reader gets the same bytes, and every result is thrown away, so an input fails
// only by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  const vidorra::DetailPage detail = vidorra::parseDetailPage(page, "http://127.0.0.1:18561/pagead/show_ads.js",
                                                              "http://127.0.0.1:18561/js/select.js");
  (void)detail;
  (void)vidorra::cleanDetailContent(page);
  // Iterating the returned list makes every link of it be produced and visited.
  for (const auto& link : vidorra::parseDetailLinks(page)) (void)link;
  return 0;
}
