#include "web/http/exchange.h"

#include <string.h>

#include <atomic>
#include <optional>

#include "web/net/address.h"
#include "web/net/internet.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra {
namespace {

bool contains(std::string_view text, std::string_view needle) {
  return findIgnoringCase(text, needle) != std::string_view::npos;
}

// Texts a worker reads are constants or never destroyed: an abandoned
// worker may still be ending while the process exits.
constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

}  // namespace

std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  const char first = lowerAscii(needle[0]);
  for (std::size_t i = from; i + needle.size() <= text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Plain ASCII bytes that cannot start the needle are passed over at
    // once; a GBK lead byte takes its trail byte along.
    if (c < 0x80 && lowerAscii(static_cast<char>(c)) != first) {
      ++i;
      continue;
    }
    std::size_t k = 0;
    while (k < needle.size() && lowerAscii(text[i + k]) == lowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
    i += gbkCharLength(text, i);
  }
  return std::string_view::npos;
}

namespace {
// The default agent is made on first use and outlives every static object
// of this module (a worker still ending at unload may read it). It is
// released by a destructor function that runs after all of them, so a
// library carrying this code does not lose it each time it is unloaded.
const std::string* defaultAgentText = nullptr;
__attribute__((destructor(101))) void releaseDefaultAgent() {
  delete defaultAgentText;
  defaultAgentText = nullptr;
}
}  // namespace

const std::string& defaultUserAgent() {
  static const std::string* agent = defaultAgentText = new std::string(
      "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
      ".NET CLR 3.5.21022)");
  return *agent;
}

bool isSecureAddress(std::string_view url) { return contains(url, "https://"); }

std::uint32_t requestFlags(std::string_view url, std::string_view cookies, bool followRedirects) {
  if (isSecureAddress(url)) return kFlagSecure;
  std::uint32_t flags = kFlagReload | kFlagNeedFile | kFlagIgnoreRedirectToHttps;
  if (!trimSpaces(cookies).empty()) flags |= kFlagNoCookies;
  if (!followRedirects) flags |= kFlagNoAutoRedirect;
  return flags;
}

std::string userAgentFor(std::string_view headers) {
  const auto at = findIgnoringCase(headers, "User-Agent:");
  if (at == std::string_view::npos) return defaultUserAgent();
  const auto start = at + 11;
  const auto end = headers.find("\r\n", start);
  if (end == std::string_view::npos) return {};
  return trimSpaces(headers.substr(start, end - start));
}

std::string composeRequestHeaders(std::string_view callerHeaders, std::string_view address, bool post,
                                  std::string_view body, std::string_view cookies) {
  std::string text(callerHeaders);
  if (!contains(text, "Accept")) text += kAcceptLine;
  if (contains(text, "RefererNo")) {
    if (const auto pos = text.find("RefererNo"); pos != std::string::npos) text.erase(pos, 9);
  } else if (!contains(text, "Referer")) {
    text += "Referer: ";
    text += address;
    text += "\r\n";
  }
  if (!contains(text, "Accept-Language")) text += "Accept-Language: zh-cn\r\n";
  if (post && !body.empty()) {
    if (!contains(text, "Content-Type")) text += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (!contains(text, "Content-Length")) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  if (!cookies.empty()) {
    text += "Cookie: ";
    text += cookies;
    text += "\r\n\r\n";
  }
  return text;
}

ExtractedCookies extractCookies(std::string_view raw) {
  ExtractedCookies out;
  if (!contains(raw, "Set-Cookie: ")) return out;
  while (true) {
    const auto end = raw.find("\r\n");
    const std::string_view line = raw.substr(0, end);
    if (contains(line, "Set-Cookie: ")) {
      const std::string_view rest = line.size() > 12 ? line.substr(12) : std::string_view{};
      const auto semicolon = rest.find(';');
      out.cookieString += semicolon == std::string_view::npos ? std::string_view{} : rest.substr(0, semicolon);
      out.cookieString += ';';
      const auto eq = rest.find('=');
      if (eq == std::string_view::npos) out.cookies.push_back({std::string(), std::string(rest)});
      else out.cookies.push_back({std::string(rest.substr(0, eq)), std::string(rest.substr(eq + 1))});
    }
    if (end == std::string_view::npos) break;
    raw = raw.substr(end + 2);
  }
  return out;
}

namespace {
std::atomic<std::uint64_t> responseByteLimit{kDefaultMaxResponseBytes};
}  // namespace

void setMaxResponseBytes(std::uint64_t bytes) { responseByteLimit = bytes > 0 ? bytes : kDefaultMaxResponseBytes; }
std::uint64_t maxResponseBytes() { return responseByteLimit.load(); }

void wipe(std::string& s) {
  if (!s.empty()) ::explicit_bzero(s.data(), s.size());
}

ExchangeRecord getRecord(const std::string& url) {
  ExchangeRecord record;
  record.address() = net::withDefaultScheme(url);
  record.method() = "GET";
  record.followRedirects() = "\xD5\xE6";  // "真" in GBK
  return record;
}

std::shared_ptr<net::Transfer> startExchange(ExchangeRecord& record, std::function<void()> onEnd) {
  record.failure.clear();
  record.outcome = net::Outcome{};
  record.status = 0;
  const std::string& address = record.address();
  const bool post = record.method() == "POST";
  const std::string& callerHeaders = record.headerLines();
  const std::string& body = record.body();
  const std::string& cookies = record.cookieText();
  const bool followRedirects = record.followRedirects() == "\xD5\xE6";  // "真" in GBK

  const std::optional<net::Address> target = net::parseAddress(net::withDefaultScheme(address));
  const std::uint32_t flags = requestFlags(address, cookies, followRedirects);

  // No http or https address with a host and a port to connect to (an
  // address holding a line break, which would end up in the request's
  // Referer line, is none either): the request cannot be opened.
  if (!target || (target->scheme != "http" && target->scheme != "https") || target->port == 0) {
    record.page().clear();
    record.failure = "the address cannot be requested";
    record.outcome = net::Outcome{net::OutcomeKind::other, 0, record.failure};
    onEnd();
    return nullptr;
  }
  const bool secure = target->scheme == "https";
  std::string host = target->host;

  net::Request request;
  request.url = target->text;
  // The proxy setting applies to plain requests only.
  if (!secure) request.proxy = record.proxy();
  request.post = post;
  request.userAgent = userAgentFor(callerHeaders);
  request.headers = composeRequestHeaders(callerHeaders, address, post, body, cookies);
  if (post) request.body = body;  // the facility wipes its copy once sent
  request.followRedirects = !(flags & kFlagNoAutoRedirect);
  request.useCookieStore = !(flags & kFlagNoCookies);
  request.stallTimeoutMs = record.stallLimitMs;
  request.maxBodyBytes = maxResponseBytes();
  request.publicOnly = record.publicOnly;
  request.trustedSites = record.trustedSites;

  return net::start(std::move(request),
                    [&record, host = std::move(host), onEnd = std::move(onEnd)](net::Response& response) {
                      if (!response.started || response.aborted || !response.error.empty()) {
                        record.page().clear();
                        record.failure = response.error.empty() ? "the request failed" : response.error;
                        record.outcome = net::answerOutcome(response);
                        record.outcome.detail = record.failure;
                        record.status = response.status;
                        onEnd();
                        return;
                      }
                      ExtractedCookies received = extractCookies(response.headers);
                      // The cookies belong to the host that sent them: after a redirect to
                      // another host they are not put under the host that was asked (curl's
                      // own store has them under the right one already).
                      const std::optional<net::Address> answered = net::parseAddress(response.effectiveUrl);
                      if (response.effectiveUrl.empty() || (answered && answered->host == host)) {
                        for (const auto& cookie : received.cookies) net::setCookie(host, cookie.name, cookie.data);
                      }
                      record.status = response.status;
                      record.page() = std::move(response.body);
                      record.receivedCookies() = std::move(received.cookieString);
                      record.responseHeaders() = std::move(response.headers);
                      onEnd();
                    });
}

}  // namespace vidorra
