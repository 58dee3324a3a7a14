// The internet facility: every HTTP transfer of the process, and the one
// cookie store they share.
//
// It is one shared library (libvidorra_net.so in the program directory)
// linked by the program and by every library that carries its own copy of
// the web layer, so the process holds exactly one cookie store. Inside, one
// network thread owns a curl multi handle and the cookie engine; callers on
// any thread hand it requests and wait for them. Any thread may abort a
// transfer; the network thread is woken at once and ends it.
//
// Every transfer is bounded: a connect limit, a stalled-transfer limit (no
// byte received for that long) and, when asked, an overall limit and a
// largest body. Nothing waits on the network for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/net/outcome.h"

namespace vidorra::net {

// The limits a transfer gets when its request names none.
struct Limits {
  long connectMs = 30000;  // to open the connection
  long stallMs = 60000;    // longest time without a received byte
};
// Process-wide; tests shorten them.
void setDefaultLimits(Limits limits);
Limits defaultLimits();

struct Request {
  std::string url;    // full address with scheme (http:// or https://)
  bool post = false;  // POST with `body`; otherwise GET
  bool head = false;  // HEAD: headers only, no body (not with `post`)
  // Also ftp:// (its redirects stay http(s)); only for a request that reads
  // no body, a HEAD.
  bool allowFtp = false;
  std::string proxy;      // HTTP proxy "host:port"; empty = direct
  std::string userAgent;  // sent unless `headers` holds a User-Agent line
  // Header lines, each ended by CRLF, sent as they are. Nothing else is
  // added but Host, the user agent and, for a POST, Content-Length (which
  // always carries the real body length). Empty lines are skipped, and so
  // is a line holding a lone CR, a lone LF or a zero byte: nothing can
  // start a header line of its own inside another.
  std::string headers;
  std::string body;             // POST body; overwritten with zeros once sent
  bool followRedirects = true;  // http -> https redirects are followed too
  // false: the cookie store neither adds cookies to this request nor
  // learns the cookies of its response.
  bool useCookieStore = true;
  // Limits in milliseconds; 0 takes the default of setDefaultLimits.
  long connectTimeoutMs = 0;
  long stallTimeoutMs = 0;
  long totalTimeoutMs = 0;  // 0: no overall limit
  // Largest body accepted; past it the transfer stops and fails. 0: none.
  std::uint64_t maxBodyBytes = 0;
  // For a request a page caused: every connection, on every hop, goes only
  // to a public address (web/net/address_rule.h), unless the hop's address
  // has the origin of one of `trustedSites` (the sites the settings name).
  // A refused connection ends the transfer with kPrivateAddressRefused.
  bool publicOnly = false;
  std::vector<std::string> trustedSites;
  // Only find the addresses the address's host names: no connection is
  // opened, and Response::addresses lists each address a connection would
  // have tried, in curl's order. For what a page names but another program
  // (aria2) will fetch.
  bool resolveOnly = false;
};

struct Response {
  bool started = false;  // false: the request could not be set up at all
  bool aborted = false;  // ended by abort(), closeAll() or shutdown
  // Why the transfer failed (a time limit, a broken or cut-short body, a
  // body past its bound, a refused connection ...); empty when it ended
  // normally. A failed transfer's body and headers are what had arrived.
  std::string error;
  // How the transfer ended, as a kind (ok when `error` is empty); its
  // detail is `error`. An HTTP error status is no failure of the transfer:
  // answerOutcome() counts it.
  Outcome outcome;
  // The HTTP status of the final response's status line; 0 when none came
  // (no answer, an FTP answer).
  int status = 0;
  // A connection was refused by the request's publicOnly rule (error then
  // says so).
  bool refusedAddress = false;
  std::vector<std::string> addresses;  // resolveOnly: numeric, as "127.0.0.1" or "::1"
  std::string effectiveUrl;            // address of the final response, after redirects
  std::string headers;                 // raw header block of the final response (status line to blank line)
  std::string body;
};

// The outcome of an answer the caller reads as a page: the transfer's own
// when it failed, an httpStatus outcome for a status from 400 on, else ok.
Outcome answerOutcome(const Response& response);

// One transfer handed to the network thread. Shared between the caller,
// the network thread and whoever may abort it.
class Transfer {
 public:
  virtual ~Transfer() = default;
  // Blocks until the transfer has ended (done, failed or aborted) and
  // hands over its response: headers and body go to the first caller,
  // later calls get them empty.
  virtual Response wait() = 0;
  // Ends the transfer at once (from any thread); wait() then returns with
  // `aborted` set. Harmless after the end.
  virtual void abort() = 0;
  virtual bool finished() const = 0;
};

// Starts a transfer. After shutdown() the transfer ends at once as aborted.
std::shared_ptr<Transfer> start(Request request);

// Starts a transfer whose end is reported to `onEnd`, called once on the
// network thread (or on the calling thread when the transfer cannot be
// started). `onEnd` must be quick and must not start or wait for
// transfers of its own.
std::shared_ptr<Transfer> start(Request request, std::function<void(Response&)> onEnd);

// start() and wait() in one call.
Response perform(Request request);

// Puts a cookie into the store for `host` only (never sent to another
// host, whatever a domain attribute says). `data` is the value optionally
// followed by attributes ("abc; path=/; expires=..."); path, expires and
// max-age are honoured. The host then holds this one cookie of that name:
// another of the same name stored for it under another path goes. Ordered
// before every transfer started later.
void setCookie(const std::string& host, const std::string& name, const std::string& data);

// The Cookie header value ("a=1; b=2") the store holds for an http(s)
// address: the cookies of its host (or of a domain it lies in) whose path
// covers the address's path, unexpired, secure ones only for https. Empty
// when there are none, or the store cannot be asked (shut down; within
// two seconds at most).
std::string cookieHeader(const std::string& url);
// The same for many addresses at once (one question to the store), in order.
std::vector<std::string> cookieHeaders(const std::vector<std::string>& urls);

// The bytes of a file at `url` (GET through the cookie store, redirects
// followed), within `totalTimeoutMs` and at most `maxBytes` long (0: no
// bound); empty on any failure.
std::string download(const std::string& url, long totalTimeoutMs = 60000, std::uint64_t maxBytes = 0);
// The same for a file whose address a page gave (a picture): it is fetched
// only from public addresses or the `trustedSites` (Request::publicOnly).
std::string downloadFromPage(const std::string& url, const std::vector<std::string>& trustedSites,
                             long totalTimeoutMs = 60000, std::uint64_t maxBytes = 0);

// True when both addresses name the same scheme, host and port, as the
// transfers themselves read addresses (so "http://a@b/" is host b).
bool sameOrigin(const std::string& a, const std::string& b);

// Ends every transfer running or waiting now as aborted, and every one
// started later at once, until reopen(). Used when the window closes: a
// background task that reaches the network only after the close gets its
// answer (none) at once instead of waiting out its time limit.
void closeAll();
// Transfers run again after closeAll() (a new window).
void reopen();

// Aborts every transfer and joins the network thread; every later
// transfer ends at once as aborted. Also run at unload.
void shutdown();

}  // namespace vidorra::net
