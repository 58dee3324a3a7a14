// A tiny HTTP server on 127.0.0.x for tests and benchmarks: it records the
// exact bytes of every request and answers with canned responses, sent
// whole, after a delay, slowly in small pieces, or not at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vidorra::test {

struct CannedResponse {
  std::string bytes;       // status line, headers, blank line and body, sent as they are
  int delayMs = 0;         // wait before answering
  int dripBytes = 0;       // > 0: send this many bytes at a time ...
  int dripIntervalMs = 0;  // ... with this pause between pieces
  bool drop = false;       // close the connection without answering
  // After sending `bytes`, keep the connection open and send nothing more
  // until the client goes away or the server stops.
  bool stall = false;
  // After sending `bytes`, close the connection (a body cut short).
  bool closeAfter = false;
  // After `bytes`, `repeat` sent `repeatCount` times: a long body streamed
  // without being held in memory (before closeAfter or stall).
  std::string repeat;
  std::size_t repeatCount = 0;
};

// "HTTP/1.1 <status>\r\n" + headers + "Content-Length: n\r\n\r\n" + body.
CannedResponse respond(std::string body, std::string headers = {}, std::string status = "200 OK");

class RawHttpServer {
 public:
  explicit RawHttpServer(const std::string& address = "127.0.0.1");
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:port"
  std::string hostPort() const;
  // "http://127.0.0.1:port" + path
  std::string url(const std::string& path = "/") const;

  // Answer for a request target (path with query, as in the request line;
  // an absolute target, as sent to a proxy, is matched whole).
  void on(const std::string& target, CannedResponse response);
  // Answer for targets without their own.
  void otherwise(CannedResponse response);
  // Answer for the next request whatever its target, before any other:
  // queued answers go out one per request in the order given.
  void next(CannedResponse response);

  // Exact bytes of every request received so far, in arrival order.
  std::vector<std::string> requests() const;
  // Waits up to `timeout` until at least `count` requests have arrived.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Waits until a stalled connection has been closed by the client; the
  // moment it noticed the close.
  std::optional<std::chrono::steady_clock::time_point> waitForClientClose(std::chrono::milliseconds timeout) const;

  // Connections accepted so far, and those still open (neither side has
  // closed them).
  std::size_t acceptedConnections() const;
  std::size_t openConnections() const;
  // The most connections that were open at one time.
  std::size_t peakOpenConnections() const;
  // Waits up to `timeout` until at most `count` connections are open.
  bool waitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const;

  void stop();

 private:
  void acceptLoop();
  void serve(int fd);
  bool pause(int ms);  // false when stopping

  int listenFd_ = -1;
  int port_ = 0;
  std::string address_;
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, CannedResponse> routes_;
  CannedResponse fallback_;
  std::deque<CannedResponse> queued_;
  std::vector<std::string> requests_;
  std::vector<int> connections_;
  std::size_t accepted_ = 0;
  std::size_t peakOpen_ = 0;
  std::vector<std::thread> threads_;
  std::optional<std::chrono::steady_clock::time_point> clientClosed_;
};

}  // namespace vidorra::test
