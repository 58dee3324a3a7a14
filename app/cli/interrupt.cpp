/*
 * Turns SIGINT into the shared cancel: a watcher thread takes it with sigwait, switches the cancel
 * and wakes sleepUntil; the destructor ends the watcher with SIGUSR1.
 */
#include "app/cli/interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace vidorra::cli {

Interrupt& Interrupt::instance() {
  static Interrupt i;
  return i;
}

void Interrupt::catchSigint() {
  // A second call keeps the first watcher.
  if (watcher_.joinable()) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  try {
    watcher_ = std::thread([this, set] {
      for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0 || sig != SIGINT) return;  // SIGUSR1: the program is done
        cancel_.cancel();
        { std::lock_guard lock(mutex_); }
        woken_.notify_all();
      }
    });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

Interrupt::~Interrupt() {
  if (!watcher_.joinable()) return;
  pthread_kill(watcher_.native_handle(), SIGUSR1);
  watcher_.join();
}

void Interrupt::sleepUntil(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  woken_.wait_until(lock, until, [this] { return cancel_.cancelled(); });
}

}  // namespace vidorra::cli
