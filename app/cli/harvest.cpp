#include "app/cli/harvest.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/catalogue/harvest.h"
#include "app/catalogue/parse.h"
#include "app/catalogue/walk.h"
#include "app/cli/cli_check.h"
#include "app/cli/cli_commands.h"
#include "app/cli/interrupt.h"
#include "app/core/categories.h"
#include "app/links/link_check.h"
#include "app/links/link_export.h"
#include "app/links/real_address.h"
#include "web/config/atomic_file.h"
#include "web/config/settings.h"
#include "web/http/fetch.h"
#include "web/net/outcome.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra::cli {
namespace {

using json = nlohmann::json;

// Writes the entries in list order as they become complete, each as soon
// as it is written: text and aria2 each real address once, in the order it
// first appears; JSON one document whose entries are written one by one
// (keys in the order nlohmann::json writes them), so a long harvest holds
// no more than the entries still waiting for an earlier one. Without
// `toStdout` everything goes into one text, for a file written whole.
class Writer {
 public:
  Writer(links::ExportFormat format, bool toStdout) : format_(format), toStdout_(toStdout) {}
  // Collects each real address once (with its link, and the entry it
  // first appeared in) instead of writing.
  Writer(std::vector<links::ExportLink>* collect, std::unordered_map<std::string, LinkOrigin>* origins)
      : Writer(links::ExportFormat::text, false) {
    collect_ = collect;
    origins_ = origins;
  }

  // Keeps the entries (and collects each real address once into `unique`)
  // until the links are checked; release() then writes them.
  void holdForCheck(std::vector<links::ExportLink>* unique) { hold_ = unique; }
  // Writes the held entries with the state of each real address.
  void release(const std::unordered_map<std::string, links::LinkCheck>& checks) {
    checks_ = &checks;
    hold_ = nullptr;
    if (format_ != links::ExportFormat::json) {
      // Text: each real address once, in the order it first appears.
      std::vector<links::ExportLink> unique;
      std::vector<links::LinkCheck> states;
      for (const HarvestEntry& e : held_)
        for (const links::ExportLink& l : e.found)
          if (const std::string real = links::prepare(l).real; seen_.insert(real).second) {
            unique.push_back(l);
            states.push_back(checkOf(real));
          }
      emit(links::checkedListText(unique, states));
      for (const HarvestEntry& e : held_)
        if (!e.failure.empty()) write(e);
    } else {
      for (const HarvestEntry& e : held_) write(e);
    }
    held_.clear();
  }

  // The state of a real address; an address the check did not reach
  // (Ctrl+C came first) is an error, as a cancelled check is.
  links::LinkCheck checkOf(const std::string& real) const {
    if (checks_) {
      const auto it = checks_->find(real);
      if (it != checks_->end()) return it->second;
    }
    const net::Outcome cancelled{net::OutcomeKind::cancelled, 0, {}};
    return {links::LinkState::error, std::nullopt, std::nullopt, net::outcomeText(cancelled),
            net::outcomeCode(cancelled)};
  }

  void write(const HarvestEntry& e) {
    if (hold_) {
      for (const links::ExportLink& l : e.found)
        if (held_seen_.insert(links::prepare(l).real).second) hold_->push_back(l);
      held_.push_back(e);
      return;
    }
    if (!e.failure.empty()) {
      std::cerr << "vidorra-cli: could not fetch " << printable(out(e.url)) << " (" << printable(e.failure) << ")\n";
      failed_.push_back({{"address", out(e.address)}, {"code", e.failureCode}, {"reason", e.failure}});
      return;
    }
    if (format_ == links::ExportFormat::json) {
      json linkList = json::array();
      for (const links::ExportLink& l : e.found) {
        json one = links::linkJson(l);
        if (checks_) one["check"] = links::checkJson(checkOf(one["real"].get<std::string>()));
        linkList.push_back(std::move(one));
      }
      emit(std::string(entries_++ == 0 ? "{\n  \"entries\": [\n" : ",\n") +
           element({{"address", out(e.address)}, {"title", out(e.title)}, {"links", std::move(linkList)}}));
      return;
    }
    if (collect_) {
      for (const links::ExportLink& l : e.found) {
        const std::string real = links::exportedAddress(links::realAddress(l.address));
        if (!seen_.insert(real).second) continue;
        collect_->push_back(l);
        (*origins_)[real] = {l.entry, out(e.title)};
      }
      return;
    }
    if (format_ == links::ExportFormat::aria2) {
      std::vector<links::ExportLink> fresh;
      for (const links::ExportLink& l : e.found)
        if (seen_.insert(links::prepare(l).real).second) fresh.push_back(l);
      if (!fresh.empty()) emit(links::aria2InputText(fresh));
      return;
    }
    // Text: the real address alone (prepare().real without the file name).
    std::string text;
    for (const links::ExportLink& l : e.found) {
      std::string real = links::exportedAddress(links::realAddress(l.address));
      if (seen_.insert(real).second) text += real + "\n";
    }
    if (!text.empty()) emit(text);
  }

  std::size_t failures() const { return failed_.size(); }

  // Ends the output; gives what is left to write (all of it without
  // `toStdout`).
  std::string finish(int pages) {
    if (format_ == links::ExportFormat::json) {
      std::string end = entries_ == 0 ? "{\n  \"entries\": [],\n" : "\n  ],\n";
      if (failed_.empty()) {
        end += "  \"failed\": [],\n";
      } else {
        end += "  \"failed\": [\n";
        for (std::size_t i = 0; i < failed_.size(); ++i) end += (i > 0 ? ",\n" : "") + element(failed_[i]);
        end += "\n  ],\n";
      }
      emit(end + "  \"pages\": " + std::to_string(pages) + "\n}\n");
    }
    return std::move(text_);
  }

 private:
  void emit(const std::string& text) {
    if (toStdout_) std::cout << text;
    else text_ += text;
  }
  // An element of a top-level array, as dump(2) indents it there.
  static std::string element(const json& j) {
    const std::string dumped = j.dump(2, ' ', false, json::error_handler_t::replace);
    std::string text = "    ";
    text.reserve(dumped.size() + dumped.size() / 8);
    for (char c : dumped) {
      text += c;
      if (c == '\n') text += "    ";
    }
    return text;
  }

  links::ExportFormat format_;
  bool toStdout_;
  std::unordered_set<std::string> seen_;
  std::string text_;
  std::size_t entries_ = 0;
  std::vector<json> failed_;
  std::vector<links::ExportLink>* collect_ = nullptr;
  std::unordered_map<std::string, LinkOrigin>* origins_ = nullptr;
  std::vector<links::ExportLink>* hold_ = nullptr;
  std::unordered_set<std::string> held_seen_;
  std::vector<HarvestEntry> held_;
  const std::unordered_map<std::string, links::LinkCheck>* checks_ = nullptr;
};

}  // namespace

// The harvest runs on this thread alone (catalogue/harvest.h), under the
// one cancel Ctrl+C switches; each entry is written as soon as the entries
// before it are.
int runHarvest(const Arguments& a) {
  const Settings& s = settings();
  // aria2's address and secret are checked before anything is fetched.
  std::optional<aria2::SendOptions> sendOptions;
  if (a.send) {
    int status = kOk;
    sendOptions = aria2SendOptions(a, status);
    if (!sendOptions) return status;
  }
  const links::ExportFormat format = links::exportFormatNamed(a.format.value_or("text")).value();
  const std::string firstAddress = a.category                              ? categoryListAddress(*a.category)
                                   : !a.url->empty() && (*a.url)[0] == '/' ? s.catalogueSiteBase + gbkFromUtf8(*a.url)
                                                                           : gbkFromUtf8(*a.url);
  // Without --all the walk ends after the first page (no limit is reached).
  ListWalk walk(firstAddress, s.catalogueSiteBase, a.all ? a.maxPages.value_or(walkMaxPagesOf(s)) : 0);

  Interrupt& interrupt = Interrupt::instance();
  interrupt.catchSigint();
  const bool progress = isatty(STDERR_FILENO) == 1;
  std::vector<links::ExportLink> toSend;
  std::unordered_map<std::string, LinkOrigin> origins;
  Writer writer = a.send ? Writer(&toSend, &origins) : Writer(format, !a.output);
  std::vector<links::ExportLink> toCheck;
  if (a.check) writer.holdForCheck(&toCheck);
  int status = kOk;

  HarvestOptions options;
  options.siteBase = s.catalogueSiteBase;
  options.jobs = a.jobs.value_or(harvestJobsOf(s));
  options.delay = std::chrono::milliseconds(harvestDelayMsOf(s));
  options.route = a.route == 1 ? ListRoute::one : a.route == 2 ? ListRoute::two : ListRoute::smart;
  options.cancel = &interrupt.cancel();
  options.sleepUntil = [&interrupt](std::chrono::steady_clock::time_point until) { interrupt.sleepUntil(until); };
  Harvest harvest(std::move(options), walk, a.all);
  harvest.onEntry = [&](HarvestEntry& e) {
    if (progress) std::cerr << "\r\x1b[K";
    writer.write(e);
  };
  harvest.onProgress = [&](std::size_t finished, std::size_t listed) {
    if (progress) std::cerr << "\r第 " << finished << "/" << listed << " 条\x1b[K" << std::flush;
  };
  harvest.onListPageFailed = [&](const std::string& url, const std::string& failure) {
    std::cerr << (progress ? "\r\x1b[K" : "") << "vidorra-cli: could not fetch " << printable(out(url)) << " ("
              << printable(failure) << ")\n";
    status = kFetchFailed;
  };
  harvest.run();
  if (progress) std::cerr << "\r\x1b[K" << std::flush;

  const bool interrupted = interrupt.interrupted();
  if (interrupted) {
    status = kInterrupted;
    std::cerr << "vidorra-cli: stopped after " << harvest.finished() << " of " << harvest.listed() << " entries\n";
  }
  // --check: each real address once, a few at a time; Ctrl+C leaves the
  // rest unchecked ("cancelled") and the entries are written all the same.
  if (a.check) {
    std::unordered_map<std::string, links::LinkCheck> checks;
    if (status != kInterrupted) {
      links::CheckOptions options = links::checkOptionsFromSettings();
      options.jobs = a.jobs.value_or(harvestJobsOf(s));
      options.cancel = &interrupt.cancel();
      const std::vector<links::LinkCheck> states = links::checkLinks(toCheck, options);
      reportUncheckedForTime(states);
      for (std::size_t i = 0; i < toCheck.size(); ++i) checks[links::prepare(toCheck[i]).real] = states[i];
      if (interrupt.interrupted()) status = kInterrupted;
    }
    writer.release(checks);
  }
  reportWalkLimit(walk);
  if (status == kOk && writer.failures() > 0) status = kFetchFailed;

  if (a.send) {
    if (status == kInterrupted) {
      std::cerr << "vidorra-cli: nothing was sent to aria2\n";
      return status;
    }
    const int sent = sendToAria2(toSend, *sendOptions, a.again, [&](const std::string& real) {
      const auto it = origins.find(real);
      return it == origins.end() ? LinkOrigin{} : it->second;
    });
    return status != kOk ? status : sent;
  }
  const std::string text = writer.finish(walk.pagesRead());
  if (a.output) {
    std::string error;
    if (!files::writeFileAtomically(*a.output, text, &error)) {
      std::cerr << "vidorra-cli: could not write " << error << "\n";
      return kFailed;
    }
  } else {
    std::cout << text << std::flush;
  }
  return status;
}

}  // namespace vidorra::cli
