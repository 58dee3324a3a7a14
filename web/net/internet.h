// The internet facility: every HTTP transfer of the process, and the one
// cookie store they share.
//
// It is one shared library (libvidorra_net.so in the program directory)
// linked by the program and by every library that carries its own copy of
// the web layer, so the process holds exactly one cookie store. Inside, one
// network thread owns a curl multi handle and the cookie engine; callers on
// any thread hand it requests and wait for them. Any thread may abort a
// transfer; the network thread is woken at once and ends it.
#pragma once

#include <memory>
#include <string>

namespace vidorra::net {

struct Request {
  std::string url;             // full address with scheme (http:// or https://)
  bool post = false;           // POST with `body`; otherwise GET
  std::string proxy;           // HTTP proxy "host:port"; empty = direct
  std::string userAgent;       // sent unless `headers` holds a User-Agent line
  // Header lines, each ended by CRLF, sent as they are. Nothing else is
  // added but Host, the user agent and, for a POST, Content-Length (which
  // always carries the real body length). Empty lines are skipped.
  std::string headers;
  std::string body;            // POST body
  bool followRedirects = true; // http -> https redirects are followed too
  // false: the cookie store neither adds cookies to this request nor
  // learns the cookies of its response.
  bool useCookieStore = true;
};

struct Response {
  bool started = false;  // false: the request could not be set up at all
  bool aborted = false;  // ended by abort() or shutdown
  std::string headers;   // raw header block of the final response (status line to blank line)
  std::string body;
};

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

// start() and wait() in one call.
Response perform(Request request);

// Puts a cookie into the store for `host` only (never sent to another
// host, whatever a domain attribute says). `data` is the value optionally
// followed by attributes ("abc; path=/; expires=..."); path, expires and
// max-age are honoured. Ordered before every transfer started later.
void setCookie(const std::string& host, const std::string& name, const std::string& data);

// The bytes of a file at `url` (GET through the cookie store, redirects
// followed); empty on failure.
std::string download(const std::string& url);

// Aborts every transfer and joins the network thread. Also run at unload.
void shutdown();

}  // namespace vidorra::net
