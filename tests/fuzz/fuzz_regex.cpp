// RegexObject over arbitrary patterns and subjects: every read stays in
// range, failures leave no matches, copies agree with the original.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "web/regex/regex_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte is read as flags, so empty inputs are skipped; oversized ones are skipped too.
  if (size < 1 || size > 4096) return 0;
  const uint8_t flags = data[0];
  const auto p = fuzz::split({reinterpret_cast<const char*>(data + 1), size - 1}, 3);
  const std::string& pattern = p[0];
  const std::string& subject = p[1];
  if (pattern.size() > 256) return 0;

  vidorra::RegexObject re;
  const bool ok = re.execute(pattern, subject, flags & 1, flags & 2, flags & 4);
  const int count = re.matchCount();
  if (!ok && (count != 0 || re.subMatchCount() != 0)) fuzz::fail("failed execute kept matches");
  // Without the third flag bit a successful execute may report at most one match.
  if (count < 0 || (count > 0 && !(flags & 4) && count != 1)) fuzz::fail("bad match count");
  const int groups = re.subMatchCount();
  // Reported positions are checked against the subject only up to its first zero byte.
  const std::string kept = fuzz::untilZero(subject);
  // Indices run from 0 to count + 1 (capped at 64), so the out-of-range 0 and count + 1 are probed
  // too; for them the text must be empty and the position -2.
  for (int m = 0; m <= count + 1 && m < 64; ++m) {
    int pos = 0;
    const std::string text = re.matchText(m, &pos);
    if ((m < 1 || m > count) && (!text.empty() || pos != -2)) fuzz::fail("out-of-range match");
    if (pos != -2 && (pos < 0 || kept.compare(pos, text.size(), text) != 0)) {
      fuzz::fail("position does not point at the text");
    }
    // Groups 0 and groups + 1 are probed the same way and must give empty text.
    for (int g = 0; g <= groups + 1; ++g) {
      const std::string sub = re.subMatchText(m, g, &pos);
      if ((g < 1 || g > groups) && !sub.empty()) fuzz::fail("out-of-range group");
    }
  }
  // The copy is taken before the original is changed, so the later check shows the two share no
  // match state.
  const vidorra::RegexObject copy = re;
  if (copy.matchCount() != count || copy.getPattern() != re.getPattern()) {
    fuzz::fail("copy differs");
  }
  re.replace(p[2]);
  re.execute(p[2], subject);
  if (copy.matchCount() != count) fuzz::fail("copy changed by the original's execute");
  return 0;
}
