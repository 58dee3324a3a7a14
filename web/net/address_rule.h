// Which machines a request may reach. A request that a page caused (a link
// check, an entry page of a harvest, a picture) connects only to public
// addresses: a hostile page must not reach services on this machine or on
// the person's own network (aria2's RPC port, a router's page) by naming
// them, or by redirecting to them. The sites the settings name are the
// exception: the demo sites, for one, run on loopback.
//
// The rule is applied to the address a connection is actually opened to,
// on every hop, never to the name alone (a name may resolve to 127.0.0.1).
// Which site an address is on (a trusted one or not) is read by the
// address module (web/net/address.h).
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string_view>

namespace vidorra::net {

// Why a connection was not opened: the person reads it in the link list,
// the harvest summary and the command line.
inline constexpr const char* kPrivateAddressRefused = "地址指向本机或内网，已拒绝";

enum class AddressKind {
  publicAddress,
  loopback,     // 127.0.0.0/8, ::1
  privateUse,   // 10/8, 172.16/12, 192.168/16, 100.64/10 (shared), fec0::/10
  linkLocal,    // 169.254/16, fe80::/10
  uniqueLocal,  // fc00::/7
  multicast,    // 224/4, ff00::/8
  unspecified,  // 0.0.0.0/8, ::
  reserved,     // 240/4 and the broadcast address
};

// The kind of an IPv4 or IPv6 socket address; IPv4-mapped, IPv4-compatible
// and NAT64 IPv6 addresses count as the IPv4 address they carry. Any other
// family is not public (unspecified).
AddressKind classifyAddress(const sockaddr* address);
// The kind of a numeric address as text ("127.0.0.1", "::1", "[::1]");
// null when the text is no numeric address.
std::optional<AddressKind> classifyAddressText(std::string_view text);
inline bool isPublic(AddressKind kind) { return kind == AddressKind::publicAddress; }

}  // namespace vidorra::net
