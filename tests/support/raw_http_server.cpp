/*
 * Runs a loopback HTTP server on its own threads. The constructor binds a port the kernel picks
 * and starts an accept thread, which records each connection and gives it a thread of its own
 * running serve(). serve() reads requests one after another off the connection and records each
 * one's bytes. Under the shared mutex it picks the answer: the oldest queued answer first, then
 * the route for the exact target, then the fallback. One condition variable is notified on every
 * change of requests, connections, client closes and stopping, and every wait method sleeps on it.
 */
#include "tests/support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vidorra::test {
namespace {

// Goes through unsigned char, since std::tolower of a negative char value is undefined.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Loops because send may take fewer bytes than offered. MSG_NOSIGNAL turns a peer that has gone
// away into an error here instead of a SIGPIPE that would end the test process. Returns false on
// error or when send returns 0.
bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The length is counted from body, so each header must end with "\r\n" and must not carry its own
// Content-Length. For example, respond("hi") gives "HTTP/1.1 200 OK\r\nContent-Length:
// 2\r\n\r\nhi".
CannedResponse respond(std::string body, std::string headers, std::string status) {
  CannedResponse r;
  r.bytes =
      "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

RawHttpServer::RawHttpServer(const std::string& address) : address_(address) {
  // Until otherwise() is called, a target without a route gets an empty 404.
  fallback_ = respond("", {}, "404 Not Found");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
  addr.sin_port = 0;
  ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, once port_ and the listening socket are set, because acceptLoop uses them from
  // the new thread.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

RawHttpServer::~RawHttpServer() { stop(); }

std::string RawHttpServer::hostPort() const { return address_ + ":" + std::to_string(port_); }
std::string RawHttpServer::url(const std::string& path) const { return "http://" + hostPort() + path; }

void RawHttpServer::on(const std::string& target, CannedResponse response) {
  std::lock_guard lock(mutex_);
  routes_[target] = std::move(response);
}

void RawHttpServer::otherwise(CannedResponse response) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(response);
}

void RawHttpServer::next(CannedResponse response) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(response));
}

std::vector<std::string> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool RawHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::optional<std::chrono::steady_clock::time_point> RawHttpServer::waitForClientClose(
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // After a timeout this returns whatever was set before, possibly nothing.
  changed_.wait_for(lock, timeout, [&] { return clientClosed_.has_value(); });
  return clientClosed_;
}

std::size_t RawHttpServer::acceptedConnections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::size_t RawHttpServer::openConnections() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::size_t RawHttpServer::peakOpenConnections() const {
  std::lock_guard lock(mutex_);
  return peakOpen_;
}

bool RawHttpServer::waitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // At most, not exactly: for example, count 0 waits until every connection has ended.
  return changed_.wait_for(lock, timeout, [&] { return connections_.size() <= count; });
}

void RawHttpServer::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit stop(), returns here.
    if (stopping_) return;
    stopping_ = true;
    // Setting stopping_ first keeps these ends from counting as client closes and makes pause()
    // return false. The shutdown makes each blocked recv or poll return, so every serve thread
    // reaches its end.
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    changed_.notify_all();
  }
  ::shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  {
    std::lock_guard lock(mutex_);
    // Taken only after the accept thread has ended, so no thread can be added to threads_ after
    // the swap.
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

void RawHttpServer::acceptLoop() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard lock(mutex_);
    // A connection accepted while stop() runs is closed at once instead of served.
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    connections_.push_back(fd);
    ++accepted_;
    peakOpen_ = std::max(peakOpen_, connections_.size());
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

bool RawHttpServer::pause(int ms) {
  std::unique_lock lock(mutex_);
  // Waits up to ms milliseconds and wakes early only when stop() sets stopping_. The predicate's
  // result is inverted, so true means the whole pause passed.
  return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
}

void RawHttpServer::serve(int fd) {
  std::string pending;
  char buffer[65536];
  bool stalling = false;  // answering with a stall response: note when the client goes
  for (;;) {
    // One request: the header block, then as many body bytes as its
    // Content-Length names.
    std::size_t headerEnd;
    // Bytes beyond one request stay in pending for the next, so requests sent back to back on one
    // connection are each answered in turn.
    while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // recv returns 0 when the client closes, and a negative value on error or after stop()'s
      // shutdown; either one ends the connection.
      if (n <= 0) goto done;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t length = 0;
    {
      // Takes the header block up to the last header's "\r\n", lowercased so any spelling of the
      // header name matches. The leading "\r\n" in the search limits it to the start of a header
      // line, so the request line never matches.
      const std::string head = lower(pending.substr(0, headerEnd + 2));
      const auto at = head.find("\r\ncontent-length:");
      // 17 is the length of "\r\ncontent-length:", so strtoul starts just after the colon and
      // skips the spaces before the digits; "Content-Length: 5" gives 5. Without the header the
      // body counts as empty.
      if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }
    while (pending.size() < headerEnd + 4 + length) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) goto done;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    // The header block, its four-byte blank line and the body: with headerEnd 40 and length 5, the
    // request is the first 49 bytes.
    const std::string request = pending.substr(0, headerEnd + 4 + length);
    pending.erase(0, request.size());

    std::string target;
    {
      const auto sp1 = request.find(' ');
      const auto sp2 = request.find(' ', sp1 + 1);
      // The target is the text between the first two spaces, so "GET /a?b=1 HTTP/1.1" gives
      // "/a?b=1". Without two spaces it stays empty and matches only a route for "".
      if (sp1 != std::string::npos && sp2 != std::string::npos) target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    CannedResponse response;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer is chosen or sent, so waitForRequests also wakes for requests
      // whose answer is delayed, dropped or stalled.
      requests_.push_back(request);
      changed_.notify_all();
      auto it = routes_.find(target);
      // A queued answer wins even when the target has a route; the lookup above then goes unused.
      if (!queued_.empty()) {
        response = std::move(queued_.front());
        queued_.pop_front();
      } else {
        response = it != routes_.end() ? it->second : fallback_;
      }
    }
    // Overwritten by each answer, so only the last answer on the connection decides whether its
    // end is noted as a client close.
    stalling = response.stall;
    if (response.delayMs > 0 && !pause(response.delayMs)) goto done;
    if (response.drop) goto done;
    if (response.dripBytes > 0) {
      // Sends pieces of dripBytes with a pause between them but none after the last: 10 bytes at 4
      // a time go out as 4, 4 and 2 with two pauses.
      for (std::size_t sent = 0; sent < response.bytes.size();) {
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(response.dripBytes), response.bytes.size() - sent);
        if (!sendAll(fd, response.bytes.data() + sent, n)) goto done;
        sent += n;
        if (sent < response.bytes.size() && !pause(response.dripIntervalMs)) goto done;
      }
    } else if (!sendAll(fd, response.bytes.data(), response.bytes.size())) {
      goto done;
    }
    // The repeat text goes out whole each time, after bytes and before closeAfter or stall take
    // effect.
    for (std::size_t i = 0; i < response.repeatCount; ++i)
      if (!sendAll(fd, response.repeat.data(), response.repeat.size())) goto done;
    if (response.closeAfter) goto done;
    if (response.stall) {
      // Send nothing more; notice when the client closes the connection.
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Waits with no timeout. The client's close or stop()'s shutdown makes the socket
        // readable, and recv then returns 0 and ends the loop. Bytes the client still sends are
        // read and dropped.
        const int r = ::poll(&p, 1, -1);
        if (r < 0 && errno == EINTR) continue;
        const ssize_t n = r > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
        if (n > 0) continue;
        break;
      }
      goto done;
    }
  }
done:
  std::lock_guard lock(mutex_);
  // A close counts as the client's only when the connection had a stall answer and stop() did not
  // cause it.
  if (stalling && !stopping_) {
    clientClosed_ = std::chrono::steady_clock::now();
    changed_.notify_all();
  }
  // Removed under the lock before the descriptor is closed, so stop() cannot shut down a number
  // this thread has already released.
  connections_.erase(std::find(connections_.begin(), connections_.end(), fd));
  ::close(fd);
  changed_.notify_all();
}

}  // namespace vidorra::test
