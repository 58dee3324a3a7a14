// One complete HTTP request/response exchange over the internet facility,
// and the pure pieces it is made of.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "web/net/internet.h"

namespace vidorra {

// Seven byte buffers describing one exchange and, once it is over, its
// answer. Request side: 1 address, 2 method ("GET"/"POST"), 3 proxy
// "host:port", 4 caller's header lines, 5 body, 6 cookie text, 7 follow
// redirects ("真"/"假"). Response side: 1 body, 2 cookie string
// ("name=value;" per received cookie), 6 raw response header block; the
// others stay as they were.
struct ExchangeRecord {
  std::array<std::string, 7> fields;
  // Beside the seven fields: the longest time the transfer may go without
  // receiving a byte (0: the facility's default), and, after the exchange,
  // why it failed (empty when it did not).
  long stallLimitMs = 0;
  std::string failure;
  // For an address a page gave: connect only to public addresses or to
  // the trusted sites (net::Request::publicOnly).
  bool publicOnly = false;
  std::vector<std::string> trustedSites;
  // Field n, counted from 1.
  std::string& field(int n) { return fields.at(static_cast<std::size_t>(n - 1)); }
  const std::string& field(int n) const { return fields.at(static_cast<std::size_t>(n - 1)); }

  // The fields by their use. The request side:
  std::string& address() { return fields[0]; }
  std::string& method() { return fields[1]; }
  std::string& proxy() { return fields[2]; }
  std::string& headerLines() { return fields[3]; }
  std::string& body() { return fields[4]; }
  std::string& cookieText() { return fields[5]; }
  std::string& followRedirects() { return fields[6]; }
  // The response side, written over the request's slots 1, 2 and 6:
  std::string& page() { return fields[0]; }
  std::string& receivedCookies() { return fields[1]; }
  std::string& responseHeaders() { return fields[5]; }
  const std::string& page() const { return fields[0]; }
  const std::string& receivedCookies() const { return fields[1]; }
  const std::string& responseHeaders() const { return fields[5]; }
};

// Starts the exchange described by the record on the internet facility,
// whose network thread then runs it and writes the response into the
// record, and calls `onEnd` once the record is complete (on that thread,
// or on this one when the request cannot be opened). The record must live
// until then: `onEnd` is the place to keep it alive. Returns the transfer,
// to abort it, or null when nothing was started. A transfer that fails (it
// could not be set up, the connection was refused or broke, the body was
// cut short or grew past maxResponseBytes(), a time limit passed, an
// abort) leaves field 1 empty, fields 2 and 6 as the request had them, and
// the reason in `failure`. Fetch::exchange (web/http/fetch.h) adds a
// deadline and a cancel.
std::shared_ptr<net::Transfer> startExchange(ExchangeRecord& record, std::function<void()> onEnd);

// The largest response body an exchange accepts (default 64 MB); past it
// the transfer stops and fails. Set from the settings at start.
inline constexpr std::uint64_t kDefaultMaxResponseBytes = 64ull * 1024 * 1024;
void setMaxResponseBytes(std::uint64_t bytes);
std::uint64_t maxResponseBytes();

// Overwrites a text's bytes (a form body holding a password) before it is
// released.
void wipe(std::string& s);

// Host of an address, lower case, without scheme, path or port.
std::string hostOfUrl(std::string_view url);
// Path with query of an address; "/" when it has none.
std::string pathOfUrl(std::string_view url);
// Port of a plain address; 80 when it names none.
int portOfUrl(std::string_view url);

inline constexpr std::uint32_t kFlagReload = 0x80000000u;
inline constexpr std::uint32_t kFlagNeedFile = 0x00000010u;
inline constexpr std::uint32_t kFlagNoCookies = 0x00080000u;
inline constexpr std::uint32_t kFlagNoAutoRedirect = 0x00200000u;
inline constexpr std::uint32_t kFlagIgnoreRedirectToHttps = 0x00004000u;
inline constexpr std::uint32_t kFlagSecure = 0x00800000u;

// An address counts as secure when "https://" occurs anywhere in it,
// ignoring case.
bool isSecureAddress(std::string_view url);

// Request flags for an address, the caller's cookie text and the redirect
// choice. Secure requests carry kFlagSecure alone.
std::uint32_t requestFlags(std::string_view url, std::string_view cookies, bool followRedirects);

// The user agent: the value of the caller's "User-Agent:" line (trimmed;
// empty when no CRLF follows it), else the default agent.
std::string userAgentFor(std::string_view callerHeaders);
const std::string& defaultUserAgent();

// Header text of a request: the caller's lines followed by whichever
// defaults they do not already provide (accept, referer, language, form
// type and length for a POST with a body, then the cookie line).
std::string composeRequestHeaders(std::string_view callerHeaders, std::string_view address, bool post,
                                  std::string_view body, std::string_view cookies);

struct ReceivedCookie {
  std::string name;
  std::string data;  // value and attributes as received
};
struct ExtractedCookies {
  std::string cookieString;  // "name=value;" per Set-Cookie line, in header order
  std::vector<ReceivedCookie> cookies;
};
// The cookies a raw response header block sets.
ExtractedCookies extractCookies(std::string_view rawHeaders);

// Case-insensitive (A to Z only) search that never matches inside a GBK
// double-byte character; npos when absent.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0);

}  // namespace vidorra
