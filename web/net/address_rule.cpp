/*
 * Sorts a numeric IPv4 or IPv6 address into a kind, whether it comes as a socket address from a
 * connection or as host text. Both entry points bring IPv4 to a 32-bit value in host byte order
 * for classifyV4, and IPv6 to its 16 bytes for classifyV6. IPv6 forms that carry an IPv4 address
 * are handed back to the IPv4 rules. In each classifier the first matching range wins.
 */
#include "web/net/address_rule.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace vidorra::net {
namespace {

AddressKind classifyV4(std::uint32_t a) {  // host byte order
  const auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  if (in(0x00000000, 8)) return AddressKind::unspecified;  // 0.0.0.0/8: "this network"
  if (in(0x7F000000, 8)) return AddressKind::loopback;
  if (in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10))
    return AddressKind::privateUse;
  if (in(0xA9FE0000, 16)) return AddressKind::linkLocal;
  if (in(0xE0000000, 4)) return AddressKind::multicast;
  if (in(0xF0000000, 4)) return AddressKind::reserved;  // 240/4, 255.255.255.255 included
  return AddressKind::publicAddress;
}

AddressKind classifyV6(const unsigned char* b) {
  const auto allZero = [b](int from, int to) {
    for (int i = from; i < to; ++i)
      if (b[i] != 0) return false;
    return true;
  };
  const auto v4At12 = [b] {
    return classifyV4(static_cast<std::uint32_t>(b[12]) << 24 | static_cast<std::uint32_t>(b[13]) << 16 |
                      static_cast<std::uint32_t>(b[14]) << 8 | b[15]);
  };
  if (allZero(0, 16)) return AddressKind::unspecified;
  if (allZero(0, 15) && b[15] == 1) return AddressKind::loopback;
  // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible) reach the IPv4 host.
  if (allZero(0, 10) && b[10] == 0xFF && b[11] == 0xFF) return v4At12();
  if (allZero(0, 12)) return v4At12();
  // 64:ff9b::/96: a NAT64 gateway forwards to the IPv4 address inside.
  if (b[0] == 0 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && allZero(4, 12)) return v4At12();
  if (b[0] == 0xFF) return AddressKind::multicast;
  if ((b[0] & 0xFE) == 0xFC) return AddressKind::uniqueLocal;
  // fe80::/10 fixes the top two bits of the second byte to 10.
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return AddressKind::linkLocal;
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return AddressKind::privateUse;  // site-local, deprecated
  return AddressKind::publicAddress;
}

}  // namespace

AddressKind classifyAddress(const sockaddr* address) {
  if (!address) return AddressKind::unspecified;
  if (address->sa_family == AF_INET) {
    in_addr a;
    std::memcpy(&a, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, sizeof a);
    // ntohl gives the host byte order classifyV4 expects.
    return classifyV4(ntohl(a.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    unsigned char b[16];
    std::memcpy(b, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, sizeof b);
    return classifyV6(b);
  }
  return AddressKind::unspecified;
}

std::optional<AddressKind> classifyAddressText(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // A longer text cannot be an IPv6 address.
  if (text.empty() || text.size() > 64) return std::nullopt;
  // A zone ("fe80::1%eth0") names a local interface: its address decides.
  const std::string plain(text.substr(0, text.find('%')));
  in_addr v4;
  // inet_pton takes only four dotted decimal parts, so "127.1" is no numeric address here.
  if (inet_pton(AF_INET, plain.c_str(), &v4) == 1) return classifyV4(ntohl(v4.s_addr));
  in6_addr v6;
  if (inet_pton(AF_INET6, plain.c_str(), &v6) == 1) return classifyV6(v6.s6_addr);
  return std::nullopt;
}

}  // namespace vidorra::net
