// The address module: how an address is read (its parts, its normal form,
// the kind of a numeric host), what an address without a scheme becomes,
// and relative addresses joined to the page they are on.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "web/net/address.h"

using namespace vidorra;
using net::AddressKind;

namespace {

std::string kindName(AddressKind kind) {
  switch (kind) {
    case AddressKind::publicAddress: return "public";
    case AddressKind::loopback: return "loopback";
    case AddressKind::privateUse: return "private";
    case AddressKind::linkLocal: return "link-local";
    case AddressKind::uniqueLocal: return "unique-local";
    case AddressKind::multicast: return "multicast";
    case AddressKind::unspecified: return "unspecified";
    case AddressKind::reserved: return "reserved";
  }
  return "?";
}

// An address read, in one line: "scheme [user@]host[ (written host)]:port
// path[ ?query][ #fragment][ = normal form][ kind of a numeric host]", or
// "none".
std::string reading(const std::string& text) {
  const std::optional<net::Address> a = net::parseAddress(text);
  if (!a) return "none";
  std::string out = a->scheme + " " + (a->user.empty() ? "" : a->user + "@") + a->host;
  if (a->writtenHost != a->host) out += " (" + a->writtenHost + ")";
  out += ":" + std::to_string(a->port) + " " + a->path;
  if (!a->query.empty()) out += " ?" + a->query;
  if (!a->fragment.empty()) out += " #" + a->fragment;
  if (a->text != text) out += " = " + a->text;
  if (const std::optional<AddressKind> kind = a->hostKind()) out += " " + kindName(*kind);
  return out;
}

}  // namespace

TEST(Addresses, EachIsReadOneWayOrIsNone) {
  const std::string longPath(net::kMaxAddressBytes - std::string("http://h/").size(), 'a');
  const struct {
    std::string text, reading;
  } cases[] = {
      {"http://myhost/list.php?page=2", "http myhost:80 /list.php ?page=2"},
      {"http://myhost", "http myhost:80 / = http://myhost/"},
      {"https://a.b/c", "https a.b:443 /c"},
      // Scheme and host in lower case; path, query and fragment as written,
      // "." and ".." resolved.
      {"HTTP://MyHost.Net:8080/A/./b/../C?X=1#Top",
       "http myhost.net:8080 /A/C ?X=1 #Top = http://myhost.net:8080/A/C?X=1#Top"},
      {"http://MYHOST:81/x#f", "http myhost:81 /x #f = http://myhost:81/x#f"},
      {"http://h/x#a#b", "http h:80 /x #a#b"},
      {"http://h/x?", "http h:80 /x = http://h/x"},
      // The user part is never the host.
      {"http://User:Pw@h/p", "http User:Pw@h:80 /p"},
      {"http://127.0.0.2:18561@evil.example/a.png", "http 127.0.0.2:18561@evil.example:80 /a.png"},
      {"http://evil.example#@127.0.0.1/", "http evil.example:80 / #@127.0.0.1/ = http://evil.example/#@127.0.0.1/"},
      {"http://evil.example?@127.0.0.1/", "http evil.example:80 / ?@127.0.0.1/ = http://evil.example/?@127.0.0.1/"},
      {"http://a@127.0.0.1@evil.example/", "none"},
      // Numeric hosts as a connection is opened to them, with their kind.
      {"http://127.1/x", "http 127.0.0.1 (127.1):80 /x = http://127.0.0.1/x loopback"},
      {"http://2130706433/", "http 127.0.0.1 (2130706433):80 / = http://127.0.0.1/ loopback"},
      {"http://10.1.2.3:6800/jsonrpc", "http 10.1.2.3:6800 /jsonrpc private"},
      {"http://93.184.216.34/", "http 93.184.216.34:80 / public"},
      {"http://u@[::1]:6800/jsonrpc", "http u@[::1]:6800 /jsonrpc loopback"},
      {"http://[0:0:0:0:0:0:0:1]/", "http [::1] ([0:0:0:0:0:0:0:1]):80 / = http://[::1]/ loopback"},
      {"http://[::ffff:127.0.0.1]/", "http [::ffff:127.0.0.1]:80 / loopback"},
      {"http://[fe80::1%25eth0]:81/x", "http [fe80::1] ([fe80::1%25eth0]):81 /x link-local"},
      {"http://[::1/x", "none"},
      {"http://[v1.x]/", "none"},
      // Ports.
      {"http://h:/x", "http h:80 /x = http://h/x"},
      {"http://h:00080/x", "http h:80 /x = http://h:80/x"},
      {"http://h:65535/", "http h:65535 /"},
      {"http://h:65536/", "none"},
      {"http://h:0/", "http h:0 /"},
      {"http://myhost:abc/", "none"},
      {"http://myhost:99999999999/", "none"},
      // Other schemes are read alike; the caller decides what it takes.
      {"ftp://f.example.org/a.zip", "ftp f.example.org:21 /a.zip"},
      {"sftp://h/x", "sftp h:22 /x"},
      {"ed2k://|file|a.avi|1|ABC|/", "ed2k |file|a.avi|1|abc|:0 / = ed2k://|file|a.avi|1|abc|/"},
      {"javascript:alert(1)", "none"},
      {"magnet:?xt=urn:btih:abc", "none"},
      {"file:///etc/passwd", "none"},
      // No host, or no scheme.
      {"http:///a.zip", "none"},
      {"http:/a.zip", "none"},
      {"http://", "none"},
      {"//h/x", "none"},
      {"myhost/p", "none"},
      {"", "none"},
      // A blank or a control character: none.
      {"http://h/a b", "none"},
      {" http://h/", "none"},
      {"http://ho st/", "none"},
      {"http://h/a\nb", "none"},
      {"http://h/a\r\nX-Evil:1", "none"},
      {std::string("http://h/a\0b", 12), "none"},
      {"http://h\x01/", "none"},
      {"http://h/\x7f", "none"},
      // Escapes and bytes past ASCII (a GBK page's addresses) are kept.
      {"http://h/a%20b/%E6%95%99.rar", "http h:80 /a%20b/%E6%95%99.rar"},
      {"http://h/\xBD\xCC\xB3\xCC.rar", "http h:80 /\xBD\xCC\xB3\xCC.rar"},
      // Up to the longest address, and not past it.
      {"http://h/" + longPath, "http h:80 /" + longPath},
      {"http://h/" + longPath + "a", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(reading(c.text), c.reading);
    // The normal form reads as the same address; the origin is the one
    // the reading names.
    const std::optional<net::Address> a = net::parseAddress(c.text);
    if (!a) {
      EXPECT_EQ(net::originOf(c.text), std::nullopt);
      continue;
    }
    const std::optional<net::Address> again = net::parseAddress(a->text);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->text, a->text);
    EXPECT_EQ(net::originOf(c.text), a->port ? std::optional(a->origin()) : std::nullopt);
  }
}

TEST(Addresses, WithoutASchemeAndRelativeToAPage) {
  // "http://" goes in front of everything that does not begin with
  // "http://" or "https://" written so.
  const std::pair<std::string, std::string> schemes[] = {
      {"example.org/x", "http://example.org/x"},
      {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"localhost:8080", "http://localhost:8080"},
      {"", "http://"},
      {"http://h/", "http://h/"},
      {"https://h/", "https://h/"},
      {"HTTP://h/", "http://HTTP://h/"},
      {"ftp://h/a.zip", "http://ftp://h/a.zip"},
      {"javascript:alert(1)", "http://javascript:alert(1)"},
  };
  for (const auto& [given, expected] : schemes) EXPECT_EQ(net::withDefaultScheme(given), expected) << given;

  const std::string base = "http://h/a/b/c?q#f";
  const struct {
    std::string base, relative;
    std::optional<std::string> joined;
  } joins[] = {
      {base, "d", "http://h/a/b/d"},
      {base, "./d?e", "http://h/a/b/d?e"},
      {base, "../x", "http://h/a/x"},
      {base, "../../../../x", "http://h/x"},
      {base, "?y", "http://h/a/b/c?y"},
      {base, "#z", "http://h/a/b/c?q#z"},
      {base, "", "http://h/a/b/c?q"},
      {base, "/abs/../p", "http://h/p"},
      {base, "//Other:81/p", "http://other:81/p"},
      {base, "HTTPS://O/x", "https://o/x"},
      {"HTTP://H:8080/a/", "../x?y#z", "http://h:8080/x?y#z"},
      {base, "javascript:alert(1)", std::nullopt},
      {base, "a b", std::nullopt},
      {base, "x\r\ny", std::nullopt},
      {"h/a/", "x", std::nullopt},
      {"", "http://h/", std::nullopt},
  };
  for (const auto& j : joins)
    EXPECT_EQ(net::joinAddress(j.base, j.relative), j.joined) << j.base << " + " << j.relative;
}
