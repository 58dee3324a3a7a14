// A cancel switch for one running transfer at a time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "web/net/internet.h"

namespace vidorra::net {

// Ends the transfer attached to it at once, from any thread, and stays
// cancelled: a transfer attached afterwards is refused, for its owner to
// abort.
class TransferCancel {
 public:
  void cancel() {
    std::shared_ptr<Transfer> transfer;
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      transfer = transfer_;
    }
    if (transfer) transfer->abort();
  }
  bool cancelled() const { return cancelled_; }

  // Registers the running transfer; false when cancelled already.
  bool attach(const std::shared_ptr<Transfer>& transfer) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    transfer_ = transfer;
    return true;
  }
  // Forgets the transfer once it has ended.
  void detach() {
    std::lock_guard lock(mutex_);
    transfer_.reset();
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> cancelled_{false};
  std::shared_ptr<Transfer> transfer_;
};

}  // namespace vidorra::net
