// The fetch core: one HTTP exchange (or one raw request) with a deadline
// and a cancel switch, ending in one of a few typed ways, and a group that
// waits for several fetches at once from one thread.
//
// A fetch runs on the internet facility's network thread; nothing here
// starts a thread or needs a window. Waiting with a deadline is a
// condition-variable wait on the caller's thread; a caller with an event
// loop (visitPage) waits its own way and is woken through onEnd().
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http/exchange.h"
#include "web/net/internet.h"

namespace vidorra {

using FetchClock = std::chrono::steady_clock;

// How a fetch ended.
enum class FetchEnd {
  page,         // the answer arrived whole
  failed,       // the transfer failed: detail() says why
  timedOut,     // the deadline passed first
  cancelled,    // its FetchCancel was switched
  interrupted,  // the caller gave it up (the program is closing)
};

// "page", "failed", "timed out", "cancelled", "interrupted".
std::string_view fetchEndName(FetchEnd end);

class Fetch;

// How long a plain GET may take and whom it may reach.
struct GetLimits {
  std::chrono::milliseconds time{60000};  // its deadline, from its start
  // For an address a page gave: connect only to public addresses or to
  // the trusted sites (net::Request::publicOnly).
  bool publicOnly = false;
  std::vector<std::string> trustedSites;
};

// Ends every fetch started under it at once, from any thread: each running
// transfer is aborted through the internet facility and its fetch ends as
// cancelled. Stays cancelled: a fetch started under it afterwards ends so
// at once, without touching the network. A fetch whose answer had already
// arrived whole keeps it.
class FetchCancel {
 public:
  FetchCancel() = default;
  FetchCancel(const FetchCancel&) = delete;
  FetchCancel& operator=(const FetchCancel&) = delete;

  void cancel();
  bool cancelled() const;

 private:
  friend class Fetch;
  bool add(const std::shared_ptr<Fetch>& fetch);  // false when cancelled already
  void remove(const Fetch* fetch);

  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::vector<std::weak_ptr<Fetch>> fetches_;
};

class Fetch : public std::enable_shared_from_this<Fetch> {
 public:
  // Starts the exchange described by `record`; its deadline is `limit`
  // from now. The cancel, when given, must outlive every wait for the
  // fetch (the fetch itself may live on until its transfer is over).
  static std::shared_ptr<Fetch> exchange(ExchangeRecord record, std::chrono::milliseconds limit,
                                         FetchCancel* cancel = nullptr);
  // Starts a plain GET of `url` (getRecord: "http://" in front of an
  // address without a scheme, redirects followed) the same way.
  static std::shared_ptr<Fetch> get(const std::string& url, GetLimits limits, FetchCancel* cancel = nullptr);
  // Starts a raw request of the internet facility the same way.
  static std::shared_ptr<Fetch> request(net::Request request, std::chrono::milliseconds limit,
                                        FetchCancel* cancel = nullptr);

  Fetch(const Fetch&) = delete;
  Fetch& operator=(const Fetch&) = delete;
  ~Fetch();

  FetchClock::time_point deadline() const { return deadline_; }
  // True once the transfer is over (done, failed, aborted, never started).
  bool transferEnded() const;

  // Blocks this thread (no events are handled) until the transfer ends or
  // the deadline passes, and gives the end (see settle()).
  FetchEnd wait();

  // Decides the end now, once: the deadline counts as passed also when the
  // answer arrived in the same moment; a fetch past its deadline, cancelled
  // before its answer was whole or abandoned is ended (its transfer is
  // aborted). Null while the transfer runs and nothing of that holds.
  std::optional<FetchEnd> settle();

  // Gives the fetch up with `why` unless its end is decided already; the
  // transfer is aborted at once.
  void abandon(FetchEnd why);

  // Runs `wake` once when the transfer ends, on the network thread (at
  // once on this thread when it has ended already). It must be quick. Only
  // one waker is kept; a later call replaces an earlier one.
  void onEnd(std::function<void()> wake);

  // The decided end (page until decided) and why it is not a page.
  FetchEnd end() const;
  const std::string& detail() const { return detail_; }
  // The decided end as an outcome: ok for a page, timedOut past the
  // deadline, cancelled when cancelled or given up, the transfer's own for
  // a failed one (its detail the library's words). An HTTP error status
  // is no failure here: answerOutcome() counts it.
  net::Outcome outcome() const;
  // The outcome of a page read as the answer to a request: outcome(), or
  // for a page answered with a status from 400 on an httpStatus outcome.
  net::Outcome answerOutcome() const;
  // The HTTP status of the final answer; 0 when none came.
  int status() const { return raw_ ? response_.status : record_.status; }

  // The exchange record (for exchange()) or the facility's response (for
  // request()), complete once the end is decided.
  ExchangeRecord& record() { return record_; }
  net::Response& response() { return response_; }

 private:
  explicit Fetch(std::chrono::milliseconds limit);
  void begin(FetchCancel* cancel, const std::function<std::shared_ptr<net::Transfer>(std::function<void()>)>& start);
  void transferDone();
  FetchEnd decide(FetchEnd end, std::string detail);

  const FetchClock::time_point deadline_;
  ExchangeRecord record_;
  net::Response response_;
  bool raw_ = false;  // request(): the answer is in response_

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool transferEnded_ = false;               // guarded by mutex_
  FetchClock::time_point endedAt_;           // guarded by mutex_
  std::shared_ptr<net::Transfer> transfer_;  // guarded by mutex_
  std::function<void()> wake_;               // guarded by mutex_
  std::optional<FetchEnd> end_;              // guarded by mutex_
  std::string detail_;                       // written once, when end_ is
  FetchCancel* cancel_ = nullptr;
};

// Several fetches waited for from one thread: next() hands each back as it
// ends or passes its deadline, in whatever order that happens.
class FetchGroup {
 public:
  FetchGroup();
  FetchGroup(const FetchGroup&) = delete;
  FetchGroup& operator=(const FetchGroup&) = delete;
  // Abandons the fetches still in the group.
  ~FetchGroup();

  void add(std::shared_ptr<Fetch> fetch);
  std::size_t size() const { return fetches_.size(); }
  bool empty() const { return fetches_.empty(); }

  // Waits until one fetch of the group has a decided end and hands it over
  // (it leaves the group); null when the group is empty.
  std::shared_ptr<Fetch> next();

  // Gives up every fetch of the group with `why` (they stay in it, each
  // then handed back by next() at once).
  void abandonAll(FetchEnd why);

 private:
  struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned long generation = 0;
  };
  std::shared_ptr<Signal> signal_;
  std::vector<std::shared_ptr<Fetch>> fetches_;
};

// The numeric addresses each host name (or numeric address) names, as the
// system's resolver gives them to the transfers, all asked at once on the
// network thread and within `limit` in all; `cancel` ends the wait. A name
// that does not resolve, or not in time, gives null.
std::vector<std::optional<std::vector<std::string>>> resolveHosts(const std::vector<std::string>& hosts,
                                                                  std::chrono::milliseconds limit,
                                                                  FetchCancel* cancel = nullptr);

}  // namespace vidorra
