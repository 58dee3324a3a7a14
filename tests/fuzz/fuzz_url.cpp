// The address module and the request flags on any address: no crash; an
// address read has a lower-case host without a user part, a path that
// starts with "/", and a normal form that reads back as itself; "http://"
// in front always gives a scheme; a join gives an address or none. The
// input is a base and a relative address, split at "\xFF\xFE".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "web/http/exchange.h"
#include "web/net/address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> parts = fuzz::split(input, 2);
  const std::string& url = parts[0];
  if (const std::optional<vidorra::net::Address> a = vidorra::net::parseAddress(url)) {
    if (a->host.empty() || a->host.find('@') != std::string::npos) fuzz::fail("host is empty or holds @");
    for (char c : a->host + a->scheme)
      if (c >= 'A' && c <= 'Z') fuzz::fail("host or scheme is not lower case");
    if (a->path.empty() || a->path[0] != '/') fuzz::fail("path does not start with /");
    const std::optional<vidorra::net::Address> again = vidorra::net::parseAddress(a->text);
    if (!again || again->text != a->text || again->origin() != a->origin()) fuzz::fail("normal form reads otherwise");
  }
  if (!vidorra::net::hasScheme(vidorra::net::withDefaultScheme(url))) fuzz::fail("no scheme after the default one");
  if (const std::optional<std::string> joined = vidorra::net::joinAddress(url, parts[1])) {
    if (!vidorra::net::parseAddress(*joined)) fuzz::fail("a join gave no address");
  }
  const std::uint32_t flags = vidorra::requestFlags(url, url, (size & 1) != 0);
  if (vidorra::isSecureAddress(url) != (flags == vidorra::kFlagSecure)) fuzz::fail("secure flag and address disagree");
  return 0;
}
