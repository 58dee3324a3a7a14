// The cookie lines of a response header block and the request header text
// made for any caller's lines: no crash, and the cookie string holds one
// ";" per cookie found.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "web/http/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::split({reinterpret_cast<const char*>(data), size}, 3);
  const vidorra::ExtractedCookies got = vidorra::extractCookies(parts[0]);
  std::size_t semicolons = 0;
  for (char c : got.cookieString) semicolons += c == ';';
  if (semicolons < got.cookies.size()) fuzz::fail("a cookie without its ';' in the cookie string");
  for (const auto& c : got.cookies) {
    if (c.name.find("\r\n") != std::string::npos || c.data.find("\r\n") != std::string::npos)
      fuzz::fail("a cookie runs over a line break");
  }
  (void)vidorra::userAgentFor(parts[1]);
  const std::string headers = vidorra::composeRequestHeaders(parts[1], parts[2], (size & 1) != 0, parts[2], parts[0]);
  // (The "RefererNo" marker is the one thing taken out of them.)
  if (parts[1].find("RefererNo") == std::string::npos && headers.compare(0, parts[1].size(), parts[1]) != 0)
    fuzz::fail("the caller's lines do not come first");
  return 0;
}
