// Ctrl+C for vidorra-cli: every fetch under way ends at once (through the
// one cancel every fetch runs under) and the command stops with what it
// has. SIGINT is blocked in every thread and taken by a thread of its own
// (sigwait), so nothing runs inside a signal handler.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "web/http/fetch.h"

namespace vidorra::cli {

class Interrupt {
 public:
  // The process's one.
  static Interrupt& instance();

  // Takes SIGINT from now on. Called before any other thread starts, so
  // every thread inherits the blocked signal; without a thread to take the
  // signal, Ctrl+C ends the program as usual.
  void catchSigint();

  ~Interrupt();

  bool interrupted() const { return cancel_.cancelled(); }

  // Every fetch runs under this cancel: Ctrl+C switches it, which ends the
  // fetches under way at once and every later one before it starts.
  FetchCancel& cancel() { return cancel_; }

  // Waits until `until` or Ctrl+C, whichever comes first.
  void sleepUntil(std::chrono::steady_clock::time_point until);

 private:
  Interrupt() = default;

  FetchCancel cancel_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::thread watcher_;
};

}  // namespace vidorra::cli
