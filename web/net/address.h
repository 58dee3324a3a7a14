// Addresses read one way for the whole program: parts, the normal form,
// "http://" for an address without a scheme, relative addresses against a
// base, and origins. Every decision that rests on an address (which host
// a cookie belongs to, where the aria2 secret may go, which links are
// checked or handed on, which site a page is on) reads it here.
//
// The reading is libcurl's URL parser, the one the transfers use, so the
// host a decision names is the host a request actually goes to: the user
// part before "@" is never part of the host, and a numeric IPv4 host is
// read as the transfers read it ("127.1" is 127.0.0.1). Pure: nothing here
// opens a connection or asks a resolver.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/net/address_rule.h"

namespace vidorra::net {

// An address longer than this is none: no server takes a request line
// that long, and reading one only costs memory.
inline constexpr std::size_t kMaxAddressBytes = 1024 * 1024;

struct Address {
  std::string scheme;  // lower case: "http", "https", "ftp", "ed2k" ...
  // The user part before "@" as written ("name" or "name:password");
  // empty when there is none.
  std::string user;
  // Lower case, as a connection is opened to it: a numeric IPv4 address in
  // dotted decimal, an IPv6 address in brackets in its short form, without
  // a zone.
  std::string host;
  // The host as the address spells it, lower case ("127.1", "[0::1]"): for
  // a rule that trusts only one spelling of a host.
  std::string writtenHost;
  // The port named, else the scheme's default; 0 when it has none (or
  // names port 0, which no connection reaches).
  int port = 0;
  std::string path;      // "/" at least; "." and ".." resolved, escapes kept as written
  std::string query;     // after "?", without it
  std::string fragment;  // after "#", without it
  // The whole address, scheme and host in lower case, as a transfer is
  // handed it.
  std::string text;

  // "scheme://host:port".
  std::string origin() const;
  // The path, then "?" and the query when there is one.
  std::string pathAndQuery() const;
  // The kind of a numeric host (web/net/address_rule.h); null for a name.
  std::optional<AddressKind> hostKind() const;
};

// The address in `text`: a scheme followed by "://", a host, an optional
// port (0 to 65535) and path, query and fragment. Null for what is no such
// address: empty text, text longer than kMaxAddressBytes or holding a
// control character or a blank, text without a scheme (a relative address,
// "example.org/x") or whose scheme is not followed by "://" ("javascript:",
// "magnet:?"), an empty host ("http:///x", "file:///x"), a host with
// characters no host has, a port that is no number up to 65535, and more than one "@"
// before the host (readers differ on which one ends the user part).
std::optional<Address> parseAddress(std::string_view text);

// True when `text` begins with a scheme followed by "://" ("http://",
// "HTTPS://", "ftp://", "ed2k://").
bool hasScheme(std::string_view text);

// `address` with "http://" in front unless it begins with "http://" or
// "https://" written so, in lower case: what every page fetch, the browser
// box and the referers have always done with an address typed or listed
// without its scheme ("example.org/x", "127.0.0.1:8080/x", ""). Any other
// text gets it too, "HTTP://x" and "ftp://x" included; such an address is
// then no address a fetch can open.
std::string withDefaultScheme(std::string address);

// The address `relative` names on the page at `base`, as a browser reads a
// link: "../a" and "a" against base's folder, "/a" on its host, "//host/a"
// on its scheme, "?q" on its path, "#f" on the whole base, empty text the
// base itself (without its fragment), an address with a scheme as it is.
// In normal form (Address::text); null when `base` is no address, the
// result is none ("javascript:..."), or `relative` holds a control
// character or a blank.
std::optional<std::string> joinAddress(std::string_view base, std::string_view relative);

// "scheme://host:port" of an address, lower case, with the scheme's
// default port when it names none; null when it is no address or its port
// is 0 (none named, and the scheme has no default one).
std::optional<std::string> originOf(const std::string& address);

// True when `address` has the origin of one of `sites` (each a site's base
// address from the settings).
bool isOneOfSites(const std::string& address, const std::vector<std::string>& sites);

}  // namespace vidorra::net
