/*
 * Carries out vidorra-cli's link checks and its send history. checkedLinksText checks the links
 * with options from the settings, names on stderr the checks that ran out of time, then formats
 * the result as JSON or a text list. openHistory opens the history file in the program directory
 * and prints its notice and any error. runHistory either clears that history or prints every row,
 * as JSON or as tab-separated text with times in UTC.
 */
#include "app/cli/cli_check.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <iostream>

#include "app/cli/cli_commands.h"
#include "app/links/link_check.h"
#include "web/config/settings.h"
#include "web/text/text_helpers.h"

namespace vidorra::cli {
namespace {

using json = nlohmann::json;

// "2026-12-14T11:22:33Z"
std::string isoTime(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // When the time cannot be converted, the plain count of seconds is returned instead of a stamp.
  if (!gmtime_r(&t, &tm)) return std::to_string(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

void reportUncheckedForTime(const std::vector<links::LinkCheck>& checks) {
  // Only checks whose code is kDeadlineCode count; with two of them the line reads "2 links were
  // left unchecked".
  const auto late = std::count_if(checks.begin(), checks.end(),
                                  [](const links::LinkCheck& c) { return c.code == links::kDeadlineCode; });
  if (late > 0)
    std::cerr << "vidorra-cli: " << late << " link" << (late == 1 ? " was" : "s were")
              << " left unchecked: the check ran past its time limit (setting CheckDeadlineMs)\n";
}

std::string checkedLinksText(const Arguments& a, const std::vector<links::ExportLink>& found) {
  const std::vector<links::LinkCheck> checks = links::checkLinks(found, links::checkOptionsFromSettings());
  reportUncheckedForTime(checks);
  // --json or --format json gives JSON; any other format, or none, gives the text list.
  const bool json = a.json || a.format.value_or("text") == "json";
  return json ? links::checkedJsonText(found, checks) : links::checkedListText(found, checks);
}

std::unique_ptr<links::History> openHistory() {
  auto history = std::make_unique<links::History>();
  const std::string path = links::History::file(programDirectory(), settings().HistoryFile);
  const bool opened = history->open(path);
  // The notice is printed whether or not the open succeeded, and before the error.
  if (!history->notice().empty()) std::cerr << "vidorra-cli: " << escapeControls(history->notice()) << "\n";
  if (!opened) {
    std::cerr << "vidorra-cli: " << escapeControls(history->error()) << "\n";
    return nullptr;
  }
  return history;
}

int runHistory(const Arguments& a) {
  auto history = openHistory();
  if (!history) return kFailed;
  // Clearing ends the command at once; no rows are read or printed.
  if (a.clear) {
    if (!history->clear()) {
      std::cerr << "vidorra-cli: the history could not be cleared: " << escapeControls(history->error()) << "\n";
      return kFailed;
    }
    return kOk;
  }
  const auto rows = history->rows();
  if (!rows) {
    std::cerr << "vidorra-cli: the history could not be read: " << escapeControls(history->error()) << "\n";
    return kFailed;
  }
  if (a.json) {
    json doc = json::array();
    for (const links::SentLink& l : *rows)
      doc.push_back({{"time", isoTime(l.time)},
                     {"address", l.address},
                     {"entry", l.entryAddress},
                     {"title", l.entryTitle},
                     {"aria2", l.aria2Address},
                     {"gid", l.gid}});
    // Invalid UTF-8 in a field is replaced during the dump instead of throwing.
    std::cout << doc.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    return kOk;
  }
  // Each text field is escaped so a tab or line break inside it cannot shift the columns.
  for (const links::SentLink& l : *rows)
    std::cout << isoTime(l.time) << '\t' << escapeControls(l.gid) << '\t' << escapeControls(l.address) << '\t'
              << escapeControls(l.aria2Address) << '\t' << escapeControls(l.entryTitle) << '\t'
              << escapeControls(l.entryAddress) << '\n';
  return kOk;
}

}  // namespace vidorra::cli
