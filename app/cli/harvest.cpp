#include "app/cli/harvest.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/catalogue/harvest.h"
#include "app/catalogue/parse.h"
#include "app/catalogue/walk.h"
#include "app/cli/cli_commands.h"
#include "app/cli/interrupt.h"
#include "app/core/categories.h"
#include "app/links/link_export.h"
#include "app/links/real_address.h"
#include "web/config/settings.h"
#include "web/http/fetch.h"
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
  // Collects each real address once (with its link) instead of writing.
  explicit Writer(std::vector<links::ExportLink>* collect) : Writer(links::ExportFormat::text, false) {
    collect_ = collect;
  }

  void write(const HarvestEntry& e) {
    if (!e.failure.empty()) {
      std::cerr << "vidorra-cli: could not fetch " << printable(out(e.url)) << " (" << printable(e.failure) << ")\n";
      failed_.push_back({{"address", out(e.address)}, {"reason", e.failure}});
      return;
    }
    if (format_ == links::ExportFormat::json) {
      json linkList = json::array();
      for (const links::ExportLink& l : e.found)
        linkList.push_back({{"item", out(l.item)},
                            {"name", out(l.name)},
                            {"address", out(l.address)},
                            {"real", links::prepare(l).real}});
      emit(std::string(entries_++ == 0 ? "{\n  \"entries\": [\n" : ",\n") +
           element({{"address", out(e.address)}, {"title", out(e.title)}, {"links", std::move(linkList)}}));
      return;
    }
    if (collect_) {
      for (const links::ExportLink& l : e.found)
        if (seen_.insert(links::exportedAddress(links::realAddress(l.address))).second) collect_->push_back(l);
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
  Writer writer = a.send ? Writer(&toSend) : Writer(format, !a.output);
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
  reportWalkLimit(walk);
  if (status == kOk && writer.failures() > 0) status = kFetchFailed;

  if (a.send) {
    if (status == kInterrupted) {
      std::cerr << "vidorra-cli: nothing was sent to aria2\n";
      return status;
    }
    const int sent = sendToAria2(toSend, *sendOptions);
    return status != kOk ? status : sent;
  }
  const std::string text = writer.finish(walk.pagesRead());
  if (a.output) {
    std::string error;
    if (!links::writeFileAtomically(*a.output, text, &error)) {
      std::cerr << "vidorra-cli: could not write " << error << "\n";
      return kFailed;
    }
  } else {
    std::cout << text << std::flush;
  }
  return status;
}

}  // namespace vidorra::cli
