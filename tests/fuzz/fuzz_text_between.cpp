// textBetween and the GBK search behind it, checked against a slow search.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "web/text/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int start = static_cast<int8_t>(data[0]);
  const bool cs = data[1] & 1;
  // The three parts are the text, the left marker and the right marker.
  const auto parts = fuzz::split({reinterpret_cast<const char*>(data + 2), size - 2}, 3);
  const std::string text = parts[0];
  std::string left = parts[1], right = parts[2];
  const std::string got = vidorra::textBetween(text, left, right, start, cs);

  // The same steps with the slow search.
  const std::string quote = "#\xD2\xFD\xBA\xC5";  // "#引号"
  // left and right are modifiable copies handed to textBetween; after the call neither may still
  // contain the quote word.
  for (std::string* m : {&left, &right}) {
    if (m->find(quote) != std::string::npos) fuzz::fail("marker keeps the quote word");
  }
  const std::string t = fuzz::untilZero(text), l = fuzz::untilZero(left), r = fuzz::untilZero(right);
  std::string expected;
  // start is counted from 1: start 3 searches from byte 2, and start 1 or less searches from 0.
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  // The expected result stays empty when either marker is empty or the search would begin at or
  // past the end.
  if (!l.empty() && !r.empty() && from < t.size()) {
    const std::size_t at = fuzz::slowFind(t, l, from, cs);
    if (at != std::string::npos) {
      // The right marker is looked for only after the end of the left match, and what lies between
      // them is the expected result.
      const std::string rest = t.substr(at + l.size());
      const std::size_t end = fuzz::slowFind(rest, r, 0, cs);
      if (end != std::string::npos) expected = rest.substr(0, end);
    }
  }
  if (got != expected) fuzz::fail("textBetween differs from the slow search");
  // from2 steps over character boundaries of t, including t.size() itself; the appended "x" gives
  // charLen a byte to read at the end, so a trailing lead byte counts as two and ends the loop.
  for (std::size_t from2 = 0; from2 <= t.size() && from2 < 64; from2 += fuzz::charLen(t + "x", from2)) {
    if (vidorra::gbkFind(t, l, from2, cs) != fuzz::slowFind(t, l, from2, cs)) {
      fuzz::fail("gbkFind differs from the slow search");
    }
  }
  return 0;
}
