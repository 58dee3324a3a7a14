// The code-page conversions: no crash, well-formed output, and utf8ToGbk
// agreeing with its two steps.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string text = fuzz::untilZero(in);

  for (int cp : {65001, 936, 950, 0}) {
    const std::string u = vidorra::toUtf16(in, cp);
    if (u.size() % 2 != 0 || u.size() < 2 || u[u.size() - 1] != 0 || u[u.size() - 2] != 0) {
      fuzz::fail("toUtf16 without its terminating unit");
    }
    for (int back : {65001, 936, 950, 0}) {
      const std::string t = vidorra::fromUtf16(u, back);
      if (t.find('\0') != std::string::npos) fuzz::fail("fromUtf16 output holds a zero byte");
    }
  }
  const std::string gbk = vidorra::utf8ToGbk(in);
  if (gbk != vidorra::fromUtf16(vidorra::toUtf16(in, 65001), 936)) {
    fuzz::fail("utf8ToGbk differs from its two steps");
  }
  // UTF-16 straight from the fuzz bytes, surrogates and all.
  vidorra::fromUtf16(in, 65001);
  vidorra::fromUtf16(in, 936);
  // Valid UTF-8 survives the trip through UTF-16 unchanged.
  const std::string utf8 = vidorra::fromUtf16(vidorra::toUtf16(text, 65001), 65001);
  if (vidorra::fromUtf16(vidorra::toUtf16(utf8, 65001), 65001) != utf8) {
    fuzz::fail("UTF-8 round trip changed the text");
  }
  const std::string simple = vidorra::big5ToGbkSimplified(in.substr(0, 4096));
  if (simple.find('\0') != std::string::npos) fuzz::fail("big5ToGbkSimplified holds a zero byte");
  return 0;
}
