#include "web/net/address.h"

#include <curl/curl.h>

#include <memory>

namespace vidorra::net {
namespace {

struct UrlCleanup {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlCleanup>;

// Any scheme is read, not only those libcurl fetches: a decision about an
// "ftp://" or "ed2k://" link reads it as well.
constexpr unsigned int kReadFlags = CURLU_NON_SUPPORT_SCHEME;

// One part of a read address; null when the address has none.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Controls, the blank and DEL end an address wherever it is written.
bool hasControlOrBlank(std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
  }
  return false;
}

// The length of the scheme `text` begins with (a letter, then letters,
// digits, "+", "-" and "."); 0 when it begins with none.
std::size_t schemeLength(std::string_view text) {
  if (text.empty() || !isLetter(text[0])) return 0;
  std::size_t n = 1;
  while (n < text.size() && (isLetter(text[n]) || (text[n] >= '0' && text[n] <= '9') || text[n] == '+' ||
                             text[n] == '-' || text[n] == '.'))
    ++n;
  return n;
}

// The host as `text` spells it, once libcurl has read the address: the
// authority after "://" ends at the first "/", "?" or "#", the user part
// at its "@" (libcurl refuses a second one), and the port follows a ":"
// after the host (after the "]" of an IPv6 address).
std::string writtenHostOf(std::string_view text) {
  std::string_view authority = text.substr(schemeLength(text) + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.find('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[')
    return lower(std::string(authority.substr(0, authority.find(']') + 1)));
  return lower(std::string(authority.substr(0, authority.find(':'))));
}

int portNumber(const std::string& digits) {
  int port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9' || port > 65535) return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

}  // namespace

std::string Address::origin() const { return scheme + "://" + host + ":" + std::to_string(port); }

std::string Address::pathAndQuery() const { return query.empty() ? path : path + "?" + query; }

std::optional<AddressKind> Address::hostKind() const { return classifyAddressText(host); }

bool hasScheme(std::string_view text) {
  const std::size_t n = schemeLength(text);
  return n > 0 && text.substr(n, 3) == "://";
}

std::string withDefaultScheme(std::string address) {
  if (address.starts_with("http://") || address.starts_with("https://")) return address;
  return "http://" + address;
}

std::optional<Address> parseAddress(std::string_view text) {
  if (text.empty() || text.size() > kMaxAddressBytes || hasControlOrBlank(text) || !hasScheme(text))
    return std::nullopt;
  // libcurl takes "http:///x" as host x; such an address names no host.
  const std::size_t authority = schemeLength(text) + 3;
  if (authority >= text.size() || text[authority] == '/' || text[authority] == '?' || text[authority] == '#')
    return std::nullopt;

  const Url u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(text).c_str(), kReadFlags) != CURLUE_OK)
    return std::nullopt;
  Address a;
  const std::optional<std::string> scheme = part(u.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  a.scheme = lower(*scheme);
  a.host = lower(*host);
  a.writtenHost = writtenHostOf(text);
  if (const std::optional<std::string> named = part(u.get(), CURLUPART_PORT)) {
    a.port = portNumber(*named);
  } else if (const std::optional<std::string> known = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    a.port = portNumber(*known);
  }
  a.user = part(u.get(), CURLUPART_USER).value_or("");
  if (const std::optional<std::string> password = part(u.get(), CURLUPART_PASSWORD)) a.user += ":" + *password;
  a.path = part(u.get(), CURLUPART_PATH).value_or("/");
  if (a.path.empty()) a.path = "/";
  a.query = part(u.get(), CURLUPART_QUERY).value_or("");
  a.fragment = part(u.get(), CURLUPART_FRAGMENT).value_or("");
  // A name is written back in lower case; libcurl has put a numeric host
  // into its one form already.
  if (*host != a.host && host->front() != '[' && curl_url_set(u.get(), CURLUPART_HOST, a.host.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  const std::optional<std::string> whole = part(u.get(), CURLUPART_URL);
  if (!whole) return std::nullopt;
  a.text = *whole;
  return a;
}

std::optional<std::string> joinAddress(std::string_view base, std::string_view relative) {
  if (relative.size() > kMaxAddressBytes || hasControlOrBlank(relative)) return std::nullopt;
  const std::optional<Address> b = parseAddress(base);
  if (!b) return std::nullopt;
  std::string joined;
  if (hasScheme(relative)) {
    joined = relative;
  } else if (relative.empty() || relative.front() == '#') {
    // The whole base with another fragment (libcurl would drop its last
    // path segment and its query).
    joined = b->text.substr(0, b->text.find('#')) + std::string(relative);
  } else {
    const Url u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, b->text.c_str(), kReadFlags) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, std::string(relative).c_str(), kReadFlags) != CURLUE_OK)
      return std::nullopt;
    const std::optional<std::string> whole = part(u.get(), CURLUPART_URL);
    if (!whole) return std::nullopt;
    joined = *whole;
  }
  const std::optional<Address> a = parseAddress(joined);
  if (!a) return std::nullopt;
  return a->text;
}

std::optional<std::string> originOf(const std::string& address) {
  const std::optional<Address> a = parseAddress(address);
  if (!a || a->port == 0) return std::nullopt;
  return a->origin();
}

bool isOneOfSites(const std::string& address, const std::vector<std::string>& sites) {
  const std::optional<std::string> origin = originOf(address);
  if (!origin) return false;
  for (const std::string& site : sites)
    if (!site.empty() && originOf(site) == origin) return true;
  return false;
}

}  // namespace vidorra::net
