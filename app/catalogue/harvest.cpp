#include "app/catalogue/harvest.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "app/links/real_address.h"
#include "web/config/settings.h"
#include "web/net/address.h"

namespace vidorra {
namespace {

using Clock = std::chrono::steady_clock;

// What connections are kept per: the scheme, the host and its port, as the
// transfers read them. An address that is none shares one key with every
// other such address (its fetch fails at once).
std::string hostKey(const std::string& url) { return net::originOf(url).value_or(std::string()); }

// A redirect of a list or entry page may lead off the site: only to a
// public address, or back to one of the configured sites.
std::shared_ptr<Fetch> startGet(const std::string& url, const std::vector<std::string>& trustedSites,
                                std::chrono::milliseconds limit, FetchCancel& cancel) {
  return Fetch::get(url, {limit, true, trustedSites}, &cancel);
}

// Why a fetch gave no page to read: a failed transfer, an answer with an
// HTTP error status (a site's error page holds no rows or links), or an
// empty one; ok when a page came.
net::Outcome failureOf(Fetch& f) {
  net::Outcome outcome = f.answerOutcome();
  if (outcome.ok() && f.record().page().empty()) outcome.kind = net::OutcomeKind::noAnswer;
  return outcome;
}

}  // namespace

Harvest::Harvest(HarvestOptions options, std::vector<ListRow> rows)
    : options_(std::move(options)), rows_(std::move(rows)) {}

Harvest::Harvest(HarvestOptions options, ListWalk& walk, bool allPages)
    : options_(std::move(options)), walk_(&walk), allPages_(allPages) {}

// The list page first (one at a time, each next page by the walk's rules),
// then the entry pages, at most `jobs` fetches to one host at once and
// their starts spaced by the delay; each fetch is taken back from a
// FetchGroup as it ends.
void Harvest::run() {
  FetchCancel& cancel = *options_.cancel;
  const int jobs = std::max(1, options_.jobs);
  const auto delay = options_.delay;
  // The pages' redirects may lead back to the sites the settings name (or
  // this harvest's own) even where they run on this machine.
  std::vector<std::string> trustedSites = siteBases(settings());
  trustedSites.push_back(options_.siteBase);
  const auto sleepUntil = [&](Clock::time_point until) {
    if (options_.sleepUntil) return options_.sleepUntil(until);
    while (!cancel.cancelled() && Clock::now() < until)
      std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
  };

  std::deque<HarvestEntry> entries;  // from the first entry not yet handed on
  std::size_t firstUnwritten = 0;    // list index of entries.front()
  std::size_t nextToStart = 0;       // list index of the next entry to fetch
  for (ListRow& r : rows_) entries.push_back({std::move(r.title), std::move(r.address)});
  rows_.clear();
  listed_ = entries.size();

  struct Job {
    bool listPage;
    std::size_t index;  // entry's list index
    std::string host;
    std::string url;
  };
  FetchGroup group;
  std::unordered_map<const Fetch*, Job> running;
  std::unordered_map<std::string, int> busy;  // fetches under way per host
  std::unordered_map<std::string, Clock::time_point> lastStart;
  bool listPageRunning = false;

  const auto entryAt = [&](std::size_t index) -> HarvestEntry& { return entries[index - firstUnwritten]; };
  const auto entryUrl = [&](std::size_t index) {
    return net::withDefaultScheme(options_.siteBase + entryAt(index).address);
  };
  // When a fetch to `host` may start: now, later (its delay), or not until
  // one of its fetches ends (nullopt).
  const auto startTime = [&](const std::string& host) -> std::optional<Clock::time_point> {
    if (busy[host] >= jobs) return std::nullopt;
    const auto last = lastStart.find(host);
    if (delay.count() == 0 || last == lastStart.end()) return Clock::time_point::min();
    return last->second + delay;
  };
  const auto start = [&](Job job) {
    ++busy[job.host];
    if (delay.count() > 0) lastStart[job.host] = Clock::now();
    auto fetch = startGet(job.url, trustedSites, options_.limit, cancel);
    running.emplace(fetch.get(), std::move(job));
    group.add(std::move(fetch));
  };
  const auto progress = [&] {
    if (onProgress) onProgress(finished_, listed_);
  };
  const auto handOn = [&](HarvestEntry& e) {
    if (onEntry) onEntry(e);
  };
  const auto handOnReady = [&] {
    while (!entries.empty() && entries.front().done) {
      handOn(entries.front());
      entries.pop_front();
      ++firstUnwritten;
    }
  };

  // Starts what may start now; gives the moment a fetch held back by its
  // host's delay may start.
  const auto fill = [&]() -> std::optional<Clock::time_point> {
    std::optional<Clock::time_point> wakeAt;
    if (cancel.cancelled()) return wakeAt;
    // The list page first: its rows keep the entries coming.
    if (walk_ && !listPageRunning && !walk_->done()) {
      const std::string url = net::withDefaultScheme(walk_->next());
      const std::string host = hostKey(url);
      if (const auto at = startTime(host)) {
        if (*at <= Clock::now()) {
          start({true, 0, host, url});
          listPageRunning = true;
        } else {
          wakeAt = *at;
        }
      }
    }
    while (nextToStart < listed_) {
      const std::string url = entryUrl(nextToStart);
      const std::string host = hostKey(url);
      const auto at = startTime(host);
      if (!at) break;
      if (*at > Clock::now()) {
        wakeAt = wakeAt ? std::min(*wakeAt, *at) : *at;
        break;
      }
      start({false, nextToStart, host, url});
      ++nextToStart;
    }
    return wakeAt;
  };

  for (;;) {
    const std::optional<Clock::time_point> wakeAt = fill();
    if (wakeAt) {
      // A fetch waits for its host's delay; fetches that end meanwhile are
      // taken after it.
      sleepUntil(*wakeAt);
      continue;
    }
    if (group.empty()) break;
    std::shared_ptr<Fetch> fetch = group.next();
    if (!fetch) break;
    const auto it = running.find(fetch.get());
    const Job job = std::move(it->second);
    running.erase(it);
    --busy[job.host];
    // The next fetch goes out before this page is parsed.
    if (!job.listPage) fill();
    const net::Outcome failure = failureOf(*fetch);
    if (job.listPage) {
      listPageRunning = false;
      if (fetch->end() == FetchEnd::cancelled) continue;
      if (!failure.ok()) {
        if (onListPageFailed) onListPageFailed(job.url, net::outcomeText(failure));
        walk_->stop();
        continue;
      }
      std::vector<ListRow> rows = walk_->take(parseListPage(catalogueText(fetch->record().page()), options_.route));
      fetch.reset();
      if (!allPages_) walk_->stop();
      for (ListRow& r : rows) entries.push_back({std::move(r.title), std::move(r.address)});
      listed_ += rows.size();
      progress();
      continue;
    }
    HarvestEntry& e = entryAt(job.index);
    if (fetch->end() == FetchEnd::cancelled) continue;  // cancelled: not complete
    e.done = true;
    ++finished_;
    e.url = job.url;
    if (!failure.ok()) {
      e.failure = net::outcomeText(failure);
      e.failureCode = net::outcomeCode(failure);
    } else {
      // The entry page goes with each of its links: aria2 gets it as the
      // download's referer.
      const std::string entry = links::exportedAddress(job.url);
      for (DetailLink& l : parseDetailLinks(catalogueText(fetch->record().page())))
        e.found.push_back({std::move(l.item), std::move(l.name), std::move(l.address), entry});
    }
    fetch.reset();
    handOnReady();
    progress();
  }
  if (cancel.cancelled()) {
    // The entries complete so far, those after an unfinished one too.
    for (HarvestEntry& e : entries)
      if (e.done) handOn(e);
    entries.clear();
  }
}

}  // namespace vidorra
