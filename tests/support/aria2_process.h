// A real aria2 for tests: aria2c with its JSON-RPC interface on a free
// loopback port, a secret, a temporary download folder and every
// peer-to-peer feature off. Stopped (and its folder removed) when destroyed;
// it also ends by itself when the test program does.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace vidorra::test {

class Aria2Process {
 public:
  explicit Aria2Process(std::string secret = "vidorra-test-secret");
  ~Aria2Process();
  Aria2Process(const Aria2Process&) = delete;
  Aria2Process& operator=(const Aria2Process&) = delete;

  bool running() const { return process_ != nullptr; }
  std::string error;  // why it did not start
  std::string secret;
  int port = 0;
  std::string rpcAddress;  // "http://127.0.0.1:PORT/jsonrpc"
  std::string directory;   // its download folder (empty at start)
  std::string home;        // a temporary folder for the test's own files

 private:
  std::unique_ptr<ChildProcess> process_;
};

// The options every aria2c of the tests runs with: nothing reaches outside
// this machine.
const char* const* aria2LocalOptions();

// A loopback port nothing listens on right now.
int freeLoopbackPort();

}  // namespace vidorra::test
