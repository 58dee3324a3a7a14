/*
 * Starts a real aria2c for tests, with JSON-RPC on a loopback port and a temporary home, and
 * removes both when destroyed. The constructor makes the temporary folder, then up to five times
 * picks a free port, spawns aria2c with the RPC options plus aria2LocalOptions, and polls with
 * accepts until that port answers or the child exits. On success the child is kept in process_ and
 * rpcAddress is set. On every failure error says why and process_ stays null, so running() is
 * false.
 */
#include "tests/support/aria2_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

namespace vidorra::test {
namespace {

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

const char* const* aria2LocalOptions() {
  // The nullptr ending lets callers walk the array without a count, as the constructor's loop
  // does.
  static const char* const options[] = {"--no-conf",
                                        "--enable-dht=false",
                                        "--enable-dht6=false",
                                        "--bt-enable-lpd=false",
                                        "--enable-peer-exchange=false",
                                        "--follow-torrent=false",
                                        "--follow-metalink=false",
                                        "--check-certificate=true",
                                        "--file-allocation=none",
                                        "--auto-save-interval=0",
                                        "--quiet=true",
                                        nullptr};
  return options;
}

// Binding port 0 makes the kernel choose an unused port, read back with getsockname; 0 means no
// port was found. The socket is closed at once, so the port can be taken again before aria2 binds
// it.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

Aria2Process::Aria2Process(std::string s) : secret(std::move(s)) {
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
  char tmpl[] = "/tmp/vidorra-aria2-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    error = "no temporary folder";
    return;
  }
  home = tmpl;
  directory = home + "/downloads";
  std::filesystem::create_directories(directory);

  // A port taken between the probe and aria2's bind: try again.
  for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
    port = freeLoopbackPort();
    std::vector<std::string> args = {"--enable-rpc=true",
                                     "--rpc-listen-all=false",
                                     "--rpc-listen-port=" + std::to_string(port),
                                     "--rpc-secret=" + secret,
                                     "--dir=" + directory,
                                     "--log=" + home + "/aria2.log",
                                     "--log-level=notice",
                                     "--stop-with-process=" + std::to_string(::getpid())};
    for (const char* const* o = aria2LocalOptions(); *o; ++o) args.emplace_back(*o);
    auto aria2 = std::make_unique<ChildProcess>("aria2c", args, std::map<std::string, std::string>{}, Output::Discard,
                                                Output::Discard);
    // A spawn failure is not retried; home stays and the destructor removes it.
    if (!aria2->started()) {
      error = "aria2c cannot be started (is the Debian package aria2 installed?)";
      return;
    }
    // A child that exits, for example because its bind failed, ends this wait early; otherwise the
    // port is checked every 20 ms for up to 10 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && aria2->running()) {
      if (accepts(port)) {
        process_ = std::move(aria2);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ended (port taken) or never listening: killed when `aria2` goes.
  }
  if (!process_) {
    error = "aria2c did not start listening";
    return;
  }
  rpcAddress = "http://127.0.0.1:" + std::to_string(port) + "/jsonrpc";
}

Aria2Process::~Aria2Process() {
  // Stop sends SIGTERM and falls back to SIGKILL after the 5-second grace.
  if (process_) process_->stop(std::chrono::seconds(5));
  if (!home.empty()) {
    std::error_code ignored;
    // The error_code overload reports failure there instead of throwing out of the destructor.
    std::filesystem::remove_all(home, ignored);
  }
}

}  // namespace vidorra::test
