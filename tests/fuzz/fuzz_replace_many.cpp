// replaceMany checked against replacing with the slow search.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "web/text/convert.h"

namespace {

// The scan starts at `from` and moves one GBK character at a time, replacing each match while
// count is nonzero; count is decremented only when positive, so -1 means unlimited. An empty find
// or a `from` past the end returns the text unchanged.
std::string slowReplace(std::string text, const std::string& find, const std::string& rep, std::size_t from, int count,
                        bool cs) {
  if (find.empty() || from >= text.size()) return text;
  std::string out = text.substr(0, from);
  std::size_t i = from;
  while (i < text.size()) {
    if (count != 0 && fuzz::matchesAt(text, i, find, cs)) {
      out += rep;
      i += find.size();
      if (count > 0) --count;
      continue;
    }
    const std::size_t l = fuzz::charLen(text, i);
    out.append(text, i, l);
    i += l;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The remainder keeps the sign of the byte: 0xF9 is -7, and -7 % 5 gives -2.
  const int count = static_cast<int8_t>(data[0]) % 5;  // -4..4
  const int start = static_cast<int8_t>(data[1]);
  const bool cs = data[2] & 1;
  const auto p = fuzz::split({reinterpret_cast<const char*>(data + 3), size - 3}, 7);
  const vidorra::ReplaceOptions options{count, start, cs};
  const std::string got = vidorra::replaceMany(p[0], {{p[1], p[2]}, {p[3], p[4]}, {p[5], p[6]}}, options);

  std::string expected = fuzz::untilZero(p[0]);
  // A count of zero expects the text unchanged apart from the cut at its first zero byte.
  if (count != 0) {
    // start is counted from 1: start 5 begins at byte 4, and start 1, zero or negative all begin
    // at 0.
    const std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
    for (int k = 1; k < 7; k += 2) {
      // The pairs are applied in order, each to the previous result, so a later pair can match
      // text an earlier replacement put in.
      expected =
          slowReplace(expected, fuzz::untilZero(p[k]), fuzz::untilZero(p[k + 1]), from, count < 0 ? -1 : count, cs);
    }
  }
  if (got != expected) fuzz::fail("replaceMany differs from the slow replacement");
  return 0;
}
