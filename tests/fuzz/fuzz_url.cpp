// hostOfUrl, pathOfUrl, portOfUrl and the request flags on any address:
// no crash, a lower-case host without "/" or ":", a path that starts with
// "/" and is the tail of the address.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "web/http/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string host = vidorra::hostOfUrl(url);
  if (host.find('/') != std::string::npos || host.find(':') != std::string::npos) fuzz::fail("host holds / or :");
  for (char c : host)
    if (c >= 'A' && c <= 'Z') fuzz::fail("host is not lower case");
  const std::string path = vidorra::pathOfUrl(url);
  if (path.empty() || path[0] != '/') fuzz::fail("path does not start with /");
  if (path != "/" && (url.size() < path.size() || url.compare(url.size() - path.size(), path.size(), path) != 0))
    fuzz::fail("path is not the address's tail");
  (void)vidorra::portOfUrl(url);
  const std::uint32_t flags = vidorra::requestFlags(url, url, (size & 1) != 0);
  if (vidorra::isSecureAddress(url) != (flags == vidorra::kFlagSecure)) fuzz::fail("secure flag and address disagree");
  return 0;
}
