#include "web/http/fetch.h"

#include <algorithm>
#include <utility>

#include "web/net/address.h"
#include "web/net/address_rule.h"

namespace vidorra {
namespace {

// The longest deadline a fetch takes (24 days): far enough for any caller,
// near enough that adding it to the clock cannot overflow.
constexpr std::chrono::milliseconds kLongestLimit{24LL * 24 * 3600 * 1000};

// The transfers this copy of the web layer started that may not have ended
// yet. Their end callbacks are code of this copy: when the copy goes (its
// library is unloaded, or the process ends) every one of them is ended and
// waited for, so the network thread never runs code that is gone.
class Outstanding {
 public:
  void add(std::shared_ptr<net::Transfer> transfer) {
    std::lock_guard lock(mutex_);
    // Forget those that have ended, now and then: a long harvest starts
    // thousands of transfers.
    if (transfers_.size() >= pruneAt_) {
      std::erase_if(transfers_, [](const std::shared_ptr<net::Transfer>& t) { return t->finished(); });
      pruneAt_ = std::max<std::size_t>(16, transfers_.size() * 2);
    }
    transfers_.push_back(std::move(transfer));
  }
  ~Outstanding() {
    std::vector<std::shared_ptr<net::Transfer>> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(transfers_);
    }
    for (auto& t : left) t->abort();
    for (auto& t : left) t->wait();
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<net::Transfer>> transfers_;
  std::size_t pruneAt_ = 16;
};

Outstanding& outstanding() {
  static Outstanding transfers;
  return transfers;
}

}  // namespace

std::string_view fetchEndName(FetchEnd end) {
  switch (end) {
    case FetchEnd::page: return "page";
    case FetchEnd::failed: return "failed";
    case FetchEnd::timedOut: return "timed out";
    case FetchEnd::cancelled: return "cancelled";
    case FetchEnd::interrupted: return "interrupted";
  }
  return "failed";
}

// --- FetchCancel -------------------------------------------------------------

bool FetchCancel::add(const std::shared_ptr<Fetch>& fetch) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  // Fetches that are gone leave an empty entry; drop them as the list grows.
  if (fetches_.size() >= 16 && fetches_.size() == fetches_.capacity())
    std::erase_if(fetches_, [](const std::weak_ptr<Fetch>& f) { return f.expired(); });
  fetches_.push_back(fetch);
  return true;
}

void FetchCancel::cancel() {
  std::vector<std::weak_ptr<Fetch>> fetches;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    fetches.swap(fetches_);
  }
  for (auto& weak : fetches)
    if (auto fetch = weak.lock()) fetch->abandon(FetchEnd::cancelled);
}

bool FetchCancel::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

// --- Fetch -------------------------------------------------------------------

Fetch::Fetch(std::chrono::milliseconds limit)
    : deadline_(FetchClock::now() + std::clamp(limit, std::chrono::milliseconds(0), kLongestLimit)) {}

Fetch::~Fetch() = default;

std::shared_ptr<Fetch> Fetch::exchange(ExchangeRecord record, std::chrono::milliseconds limit, FetchCancel* cancel) {
  std::shared_ptr<Fetch> fetch(new Fetch(limit));
  fetch->record_ = std::move(record);
  Fetch* f = fetch.get();
  fetch->begin(cancel, [f](std::function<void()> onEnd) { return startExchange(f->record_, std::move(onEnd)); });
  return fetch;
}

std::shared_ptr<Fetch> Fetch::get(const std::string& url, GetLimits limits, FetchCancel* cancel) {
  ExchangeRecord record = getRecord(url);
  record.publicOnly = limits.publicOnly;
  record.trustedSites = std::move(limits.trustedSites);
  return exchange(std::move(record), limits.time, cancel);
}

std::shared_ptr<Fetch> Fetch::request(net::Request request, std::chrono::milliseconds limit, FetchCancel* cancel) {
  std::shared_ptr<Fetch> fetch(new Fetch(limit));
  fetch->raw_ = true;
  Fetch* f = fetch.get();
  fetch->begin(cancel, [f, request = std::move(request)](std::function<void()> onEnd) mutable {
    return net::start(std::move(request), [f, onEnd = std::move(onEnd)](net::Response& response) {
      f->response_ = std::move(response);
      onEnd();
    });
  });
  return fetch;
}

void Fetch::begin(FetchCancel* cancel,
                  const std::function<std::shared_ptr<net::Transfer>(std::function<void()>)>& start) {
  cancel_ = cancel;
  // Under a cancel the fetch is known before its transfer starts, so a
  // cancel at any moment reaches it.
  if (cancel && !cancel->add(shared_from_this())) {
    std::lock_guard lock(mutex_);
    transferEnded_ = true;
    end_ = FetchEnd::cancelled;
    detail_ = fetchEndName(FetchEnd::cancelled);
    return;
  }
  // The transfer's end callback keeps the fetch (and its record) alive
  // until the transfer is over, also when nobody waits for it any more.
  auto self = shared_from_this();
  auto transfer = start([self] { self->transferDone(); });
  if (transfer) outstanding().add(transfer);
  bool abort;
  {
    std::lock_guard lock(mutex_);
    transfer_ = transfer;
    abort = end_.has_value() && !transferEnded_;
  }
  // Given up while it was being started.
  if (abort && transfer) transfer->abort();
}

void Fetch::transferDone() {
  // A form body may hold a password; nobody reads it after the exchange.
  if (!raw_) wipe(record_.body());
  {
    std::lock_guard lock(mutex_);
    transferEnded_ = true;
    endedAt_ = FetchClock::now();
    // Called under the lock: a waiter that clears its waker before it goes
    // is never woken after that.
    if (wake_) {
      auto wake = std::move(wake_);
      wake_ = nullptr;
      wake();
    }
  }
  // Outside the lock, so a woken wait() does not block on it at once (the
  // fetch lives on meanwhile: the transfer's end callback holds it).
  ended_.notify_all();
}

bool Fetch::transferEnded() const {
  std::lock_guard lock(mutex_);
  return transferEnded_;
}

FetchEnd Fetch::end() const {
  std::lock_guard lock(mutex_);
  return end_.value_or(FetchEnd::page);
}

net::Outcome Fetch::outcome() const {
  switch (end()) {
    case FetchEnd::page: return net::Outcome{};
    case FetchEnd::timedOut: return net::Outcome{net::OutcomeKind::timedOut, 0, detail_};
    case FetchEnd::cancelled:
    case FetchEnd::interrupted: return net::Outcome{net::OutcomeKind::cancelled, 0, detail_};
    case FetchEnd::failed: break;
  }
  net::Outcome failed = raw_ ? response_.outcome : record_.outcome;
  if (failed.ok()) failed.kind = raw_ && response_.aborted ? net::OutcomeKind::cancelled : net::OutcomeKind::other;
  failed.detail = detail_;
  return failed;
}

net::Outcome Fetch::answerOutcome() const {
  if (end() != FetchEnd::page) return outcome();
  return net::outcomeOfHttpStatus(status());
}

void Fetch::onEnd(std::function<void()> wake) {
  std::unique_lock lock(mutex_);
  if (transferEnded_) {
    lock.unlock();
    if (wake) wake();
    return;
  }
  wake_ = std::move(wake);
}

std::optional<FetchEnd> Fetch::settle() {
  std::shared_ptr<net::Transfer> toAbort;
  std::optional<FetchEnd> result;
  {
    std::lock_guard lock(mutex_);
    if (end_) return end_;
    // The deadline counts as reached also when the answer came in the same
    // moment; an answer that came in time counts, however late it is looked at.
    const bool late = transferEnded_ ? endedAt_ >= deadline_ : FetchClock::now() >= deadline_;
    const bool cancelled = cancel_ && cancel_->cancelled();
    if (late) {
      end_ = FetchEnd::timedOut;
    } else if (transferEnded_) {
      const std::string& failure =
          raw_ ? (!response_.started ? std::string("the request could not be started") : response_.error)
               : record_.failure;
      const bool aborted = raw_ ? response_.aborted : false;
      if (failure.empty() && !aborted) {
        end_ = FetchEnd::page;
      } else if (cancelled) {
        end_ = FetchEnd::cancelled;
      } else {
        end_ = FetchEnd::failed;
        detail_ = failure.empty() ? std::string("the request failed") : failure;
      }
    } else if (cancelled) {
      end_ = FetchEnd::cancelled;
    } else {
      return std::nullopt;
    }
    if (*end_ != FetchEnd::page && *end_ != FetchEnd::failed) detail_ = fetchEndName(*end_);
    if (!transferEnded_) toAbort = transfer_;
    result = end_;
  }
  if (toAbort) toAbort->abort();
  return result;
}

void Fetch::abandon(FetchEnd why) {
  std::shared_ptr<net::Transfer> toAbort;
  {
    std::lock_guard lock(mutex_);
    if (end_) return;
    // A cancel leaves an answer that had arrived whole as it is.
    if (why == FetchEnd::cancelled && transferEnded_) return;
    end_ = why;
    detail_ = fetchEndName(why);
    if (!transferEnded_) toAbort = transfer_;
  }
  ended_.notify_all();
  if (toAbort) toAbort->abort();
}

FetchEnd Fetch::wait() {
  for (;;) {
    if (auto end = settle()) return *end;
    std::unique_lock lock(mutex_);
    ended_.wait_until(lock, deadline_, [&] { return transferEnded_ || end_.has_value(); });
  }
}

// --- FetchGroup --------------------------------------------------------------

FetchGroup::FetchGroup() : signal_(std::make_shared<Signal>()) {}

FetchGroup::~FetchGroup() { abandonAll(FetchEnd::interrupted); }

void FetchGroup::add(std::shared_ptr<Fetch> fetch) {
  // The waker holds the signal, not the group: it may run after the group
  // is gone.
  fetch->onEnd([signal = signal_] {
    std::lock_guard lock(signal->mutex);
    ++signal->generation;
    signal->changed.notify_all();
  });
  fetches_.push_back(std::move(fetch));
}

std::shared_ptr<Fetch> FetchGroup::next() {
  for (;;) {
    if (fetches_.empty()) return nullptr;
    unsigned long seen;
    {
      std::lock_guard lock(signal_->mutex);
      seen = signal_->generation;
    }
    auto earliest = FetchClock::time_point::max();
    for (auto it = fetches_.begin(); it != fetches_.end(); ++it) {
      if ((*it)->settle()) {
        auto fetch = std::move(*it);
        fetches_.erase(it);
        return fetch;
      }
      earliest = std::min(earliest, (*it)->deadline());
    }
    std::unique_lock lock(signal_->mutex);
    signal_->changed.wait_until(lock, earliest, [&] { return signal_->generation != seen; });
  }
}

std::vector<std::optional<std::vector<std::string>>> resolveHosts(const std::vector<std::string>& hosts,
                                                                  std::chrono::milliseconds limit,
                                                                  FetchCancel* cancel) {
  std::vector<std::optional<std::vector<std::string>>> out(hosts.size());
  std::vector<std::shared_ptr<Fetch>> fetches(hosts.size());
  FetchGroup group;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    // A numeric address names itself ("[::1]" as "::1").
    if (net::classifyAddressText(hosts[i])) {
      const bool bracketed = hosts[i].front() == '[';
      out[i] = std::vector<std::string>{bracketed ? hosts[i].substr(1, hosts[i].size() - 2) : hosts[i]};
      continue;
    }
    // A host with characters of a path or of another part of an address
    // cannot be asked on its own.
    if (hosts[i].empty() || hosts[i].find_first_of(std::string_view("/?#@\\ \t\r\n\0", 10)) != std::string::npos)
      continue;
    net::Request r;
    r.url = net::withDefaultScheme(hosts[i] + "/");
    r.resolveOnly = true;
    r.totalTimeoutMs = static_cast<long>(limit.count());
    fetches[i] = Fetch::request(std::move(r), limit, cancel);
    group.add(fetches[i]);
  }
  while (group.next()) {
  }
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (!fetches[i] || fetches[i]->end() == FetchEnd::timedOut || fetches[i]->end() == FetchEnd::cancelled ||
        fetches[i]->end() == FetchEnd::interrupted)
      continue;
    std::vector<std::string>& found = fetches[i]->response().addresses;
    if (!found.empty()) out[i] = std::move(found);
  }
  return out;
}

void FetchGroup::abandonAll(FetchEnd why) {
  for (auto& fetch : fetches_) fetch->abandon(why);
  // Abandoned fetches are handed back at once by next().
  std::lock_guard lock(signal_->mutex);
  ++signal_->generation;
  signal_->changed.notify_all();
}

}  // namespace vidorra
