#include "app/cli/cli_commands.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/catalogue/parse.h"
#include "app/catalogue/walk.h"
#include "app/cli/cli_check.h"
#include "app/cli/interrupt.h"
#include "app/core/categories.h"
#include "app/links/aria2_client.h"
#include "app/links/link_export.h"
#include "app/links/real_address.h"
#include "web/config/atomic_file.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/http/exchange.h"
#include "web/http/fetch.h"
#include "web/net/address.h"
#include "web/net/address_rule.h"
#include "web/net/outcome.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra::cli {
namespace {

using json = nlohmann::json;

// The window's time limit for a page.
constexpr auto kFetchLimit = std::chrono::seconds(60);

}  // namespace

std::string programDirectory() { return paths::programDirectory(); }

std::string out(std::string_view gbk) { return utf8FromGbk(gbk); }

namespace {

// A site-relative address (beginning with "/") is on the catalogue site.
std::string resolveAddress(const std::string& utf8Url) {
  const std::string url = gbkFromUtf8(utf8Url);
  if (!url.empty() && url[0] == '/') return settings().catalogueSiteBase + url;
  return url;
}

// Text from a page or a server (UTF-8) for one field of a printed line:
// every control character written visibly (escapeControls), so nothing
// steers the terminal and the line keeps its fields.
std::string field(std::string_view utf8) { return escapeControls(utf8); }
// The same of the system's GBK text.
std::string gbkField(std::string_view gbk) { return escapeControls(out(gbk)); }

}  // namespace

std::string entryAddress(const std::string& utf8Url) {
  return links::exportedAddress(net::withDefaultScheme(resolveAddress(utf8Url)));
}

void reportWalkLimit(const ListWalk& walk) {
  if (walk.limitReached() == WalkLimit::pages)
    std::cerr << "vidorra-cli: stopped at the limit of " << walk.maxPages()
              << " pages; the pages after it were not read (raise the limit with --max-pages N, up to " << kMaxWalkPages
              << ", or the setting WalkMaxPages)\n";
  else if (walk.limitReached() == WalkLimit::rows)
    std::cerr << "vidorra-cli: stopped at the limit of " << walk.maxRows()
              << " rows; the rows and pages after it were not read\n";
}

std::string printable(std::string_view utf8) {
  constexpr std::size_t kMax = 300;
  if (utf8.size() <= kMax) return field(utf8);
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return field(utf8.substr(0, cut)) + "...";
}

namespace {

// The body of a GET of `url` ("http://" is put in front of an address
// without a scheme) with the window's request, given up after the time
// limit or at Ctrl+C. `end` says how the fetch ended and `outcome` why
// (with `httpErrorFails`, an answer with an HTTP error status fails too).
std::string fetchBody(std::string& url, FetchEnd& end, net::Outcome& outcome, bool httpErrorFails) {
  url = net::withDefaultScheme(url);
  auto fetch = Fetch::get(url, {kFetchLimit}, &Interrupt::instance().cancel());
  end = fetch->wait();
  outcome = httpErrorFails ? fetch->answerOutcome() : fetch->outcome();
  return end == FetchEnd::page ? std::move(fetch->record().page()) : std::string();
}

// Fetches the page text into `text`; false (after a message with the
// reason) when the fetch failed (no answer, a broken or cut-short body, a
// body past its bound) or ran out of time, and with `httpErrorFails` (a
// list page of a walk) when the page came with an HTTP error status.
bool fetchPage(const std::string& address, std::string& text, bool newLineFirst = false, bool httpErrorFails = false) {
  std::string url = address;
  net::Outcome outcome;
  FetchEnd end = FetchEnd::page;
  std::string body = fetchBody(url, end, outcome, httpErrorFails);
  if (end == FetchEnd::cancelled || end == FetchEnd::interrupted) return false;  // Ctrl+C
  if (!outcome.ok() || body.empty()) {
    // A page that came empty is no answer either.
    if (outcome.ok()) outcome.kind = net::OutcomeKind::noAnswer;
    std::cerr << (newLineFirst ? "\n" : "") << "vidorra-cli: could not fetch " << printable(out(url)) << " ("
              << net::outcomeText(outcome) << ")\n";
    return false;
  }
  text = catalogueText(body);
  return true;
}

void print(const json& doc) { std::cout << doc.dump(2, ' ', false, json::error_handler_t::replace) << "\n"; }

// Line breaks of the system's texts (CR LF) as plain line feeds.
std::string lines(std::string_view gbk) {
  std::string t = out(gbk), r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i)
    if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) r += t[i];
  return r;
}

}  // namespace

int runCategories(const Arguments& a) {
  const auto& table = categoryTable();
  json doc = json::array();
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (a.json) doc.push_back({{"index", i}, {"label", table[i].labelUtf8}, {"catalogue", table[i].catalogueNumber}});
    else std::cout << i << '\t' << table[i].labelUtf8 << '\t' << table[i].catalogueNumber << '\n';
  }
  if (a.json) print(doc);
  return kOk;
}

namespace {

ListRoute routeOf(const Arguments& a) {
  return a.route == 1 ? ListRoute::one : a.route == 2 ? ListRoute::two : ListRoute::smart;
}

// One line of tab-separated fields a row.
void printRows(const std::vector<ListRow>& rows) {
  for (const ListRow& r : rows)
    std::cout << gbkField(r.title) << '\t' << gbkField(r.recommended) << '\t' << gbkField(r.size) << '\t'
              << gbkField(r.date) << '\t' << gbkField(r.address) << '\n';
}

// The rows, then the paging links and counter of the last page read; with
// `pages` (a walk) also the number of pages read. Text without rows: the
// lines after the rows alone.
void printList(const Arguments& a, const std::vector<ListRow>& rows, const ListPage& last,
               std::optional<int> pages = std::nullopt) {
  if (a.json) {
    json list = json::array();
    for (const ListRow& r : rows)
      list.push_back({{"title", out(r.title)},
                      {"recommended", out(r.recommended)},
                      {"size", out(r.size)},
                      {"date", out(r.date)},
                      {"address", out(r.address)}});
    json doc = {{"rows", list}};
    if (pages) doc["pages"] = *pages;
    doc["prev"] = out(last.prevLink.value_or(""));
    doc["next"] = out(last.nextLink.value_or(""));
    doc["counter"] = out(last.counter.value_or(""));
    print(doc);
    return;
  }
  printRows(rows);
  std::cout << "prev: " << gbkField(last.prevLink.value_or("")) << "\nnext: " << gbkField(last.nextLink.value_or(""))
            << "\ncounter: " << gbkField(last.counter.value_or("")) << '\n';
  if (pages) std::cout << "pages: " << *pages << '\n';
}

// Every page of the category, each next page by its "下一页" link, up to
// the page limit (--max-pages, else the setting WalkMaxPages) and the row
// limit. Text is printed page by page as the pages come; JSON, one
// document, at the end. A page that cannot be fetched or Ctrl+C ends the
// walk: the rows read so far are printed all the same. A walk ended by a
// limit says so on stderr and exits with 0: the rows it printed are valid.
int runListAll(const Arguments& a, const std::string& firstAddress) {
  Interrupt::instance().catchSigint();
  // Progress goes to a terminal only: "page 3 of 20, 57 rows", rewritten
  // in place.
  const bool progress = isatty(STDERR_FILENO) == 1;
  const auto clearProgress = [progress] {
    if (progress) std::cerr << "\r\x1b[K" << std::flush;
  };
  ListWalk walk(firstAddress, settings().catalogueSiteBase, a.maxPages.value_or(walkMaxPagesOf(settings())));
  std::vector<ListRow> rows;  // JSON only
  int status = kOk;
  while (!walk.done()) {
    if (progress) {
      std::cerr << "\rvidorra-cli: page " << walk.pagesRead() + 1;
      if (!walk.pageCount().empty()) std::cerr << " of " << walk.pageCount();
      std::cerr << ", " << walk.rowsListed() << " rows so far\x1b[K" << std::flush;
    }
    std::string text;
    const bool fetched = !Interrupt::instance().interrupted() && fetchPage(walk.next(), text, progress, true);
    if (Interrupt::instance().interrupted()) {
      status = kInterrupted;
      break;
    }
    if (!fetched) {
      status = kFetchFailed;
      break;
    }
    std::vector<ListRow> fresh = walk.take(parseListPage(text, routeOf(a)));
    if (a.json) {
      for (ListRow& r : fresh) rows.push_back(std::move(r));
    } else if (!fresh.empty()) {
      clearProgress();
      printRows(fresh);
      std::cout << std::flush;
    }
  }
  clearProgress();
  if (status == kInterrupted)
    std::cerr << "vidorra-cli: stopped after " << walk.pagesRead() << " page" << (walk.pagesRead() == 1 ? "" : "s")
              << "\n";
  reportWalkLimit(walk);
  printList(a, rows, walk.lastPage(), walk.pagesRead());
  return status;
}

}  // namespace

int runList(const Arguments& a) {
  const std::string address = a.category ? categoryListAddress(*a.category) : resolveAddress(*a.url);
  if (a.all) return runListAll(a, address);
  std::string text;
  if (!fetchPage(address, text)) return kFetchFailed;
  ListPage page = parseListPage(text, routeOf(a));
  printList(a, page.rows, page);
  return kOk;
}

int runDetail(const Arguments& a) {
  std::string text;
  if (!fetchPage(resolveAddress(*a.url), text)) return kFetchFailed;
  const Settings& s = settings();
  const DetailPage page = parseDetailPage(text, s.detailAdScriptAddress, s.detailSelectScriptAddress);
  if (a.json) {
    json links = json::array();
    for (const DetailLink& l : page.links) links.push_back({{"item", out(l.item)}, {"address", out(l.address)}});
    print({{"content", out(page.content)}, {"links", links}});
    return kOk;
  }
  // The content keeps its lines and tabs; every other control is written
  // visibly.
  const std::string content = escapeControls(lines(page.content), true);
  std::cout << content;
  if (!content.empty() && content.back() != '\n') std::cout << '\n';
  std::cout << "links: " << page.links.size() << '\n';
  for (const DetailLink& l : page.links) std::cout << gbkField(l.item) << '\t' << gbkField(l.address) << '\n';
  return kOk;
}

namespace {

// The download links of the entry at a.url (and, when asked, its title in
// UTF-8); false (after a message) when the page cannot be fetched.
bool fetchLinks(const Arguments& a, std::vector<links::ExportLink>& result, std::string* title = nullptr) {
  std::string text;
  if (!fetchPage(resolveAddress(*a.url), text)) return false;
  const std::string entry = entryAddress(*a.url);
  if (title) {
    const Settings& s = settings();
    const std::string sections = detailSections(text, s.detailAdScriptAddress, s.detailSelectScriptAddress);
    *title = out(sections.substr(0, sections.find("\r\n")));
  }
  for (DetailLink& l : parseDetailLinks(text))
    result.push_back({std::move(l.item), std::move(l.name), std::move(l.address), entry});
  return true;
}

}  // namespace

int runLinks(const Arguments& a) {
  std::vector<links::ExportLink> found;
  if (!fetchLinks(a, found)) return kFetchFailed;
  const links::ExportFormat format =
      a.json ? links::ExportFormat::json : links::exportFormatNamed(a.format.value_or("text")).value();
  const std::string text = a.check ? checkedLinksText(a, found) : links::exportText(format, found);
  if (!a.output) {
    std::cout << text;
    return kOk;
  }
  std::string error;
  if (!files::writeFileAtomically(*a.output, text, &error)) {
    std::cerr << "vidorra-cli: could not write " << error << "\n";
    return kFailed;
  }
  return kOk;
}

namespace {

std::string secretProblemText(const std::string& path, const aria2::SecretRead& r) {
  const std::string file = "secret file " + printable(path);
  switch (r.problem) {
    case aria2::SecretProblem::cannotOpen: return file + " cannot be read: " + r.detail;
    case aria2::SecretProblem::notAFile: return file + " is not a regular file";
    case aria2::SecretProblem::notOwned: return file + " belongs to another user; it must be a file of your own";
    case aria2::SecretProblem::openToOthers:
      return file + " may be read or written by others (mode " + r.detail + "); make it mode 0600 (chmod 600)";
    case aria2::SecretProblem::empty: return file + " is empty; its first line must be the secret";
    case aria2::SecretProblem::tooLong: return file + ": the secret is longer than 4096 bytes";
    case aria2::SecretProblem::none: break;
  }
  return {};
}

// Why a link was left out, for its output line.
std::string leftOutReason(const std::string& scheme) {
  if (scheme.empty()) return "not an address aria2 fetches";
  if (scheme == "thunder" || scheme == "flashget" || scheme == "qqdl")
    return "the " + scheme + " link does not decode to an address";
  return scheme + " links are not fetched by aria2";
}

// The reason of a failure with aria2's own words, where it gave some.
std::string reasonWithDetail(aria2::Failure failure, const std::string& detail) {
  std::string reason = aria2::failureText(failure);
  const bool withDetail = failure == aria2::Failure::errorAnswer || failure == aria2::Failure::badAnswer;
  if (withDetail && !detail.empty()) reason += "：" + printable(detail);
  return reason;
}

// Why a link was not added, for its output line.
std::string notAddedReason(const aria2::LinkOutcome& o) {
  if (o.failure == aria2::Failure::none) return "not added";
  return "not added: " + reasonWithDetail(o.failure, o.detail);
}

std::string plainHttpText(const std::string& address) {
  return "aria2 at " + printable(address) +
         " is on another machine over plain http: the secret would cross the network unencrypted; use an https:// "
         "address, or pass --insecure-rpc to send it anyway";
}

std::string failureText(const std::string& address, const aria2::SendReport& r) {
  std::string reason = reasonWithDetail(r.failure, r.detail);
  switch (r.failure) {
    case aria2::Failure::none: return {};
    case aria2::Failure::plainHttp: return plainHttpText(address);
    case aria2::Failure::cancelled: return reason;
    case aria2::Failure::badAnswer: reason += " (HTTP " + std::to_string(r.httpStatus) + ")"; break;
    case aria2::Failure::tooLarge: reason += " (" + printable(r.detail) + ")"; break;
    case aria2::Failure::unreachable: reason += "; is it running with --enable-rpc?"; break;
    case aria2::Failure::unauthorized:
      reason += "; check the secret file (--secret-file or the setting Aria2SecretFile)";
      break;
    default: break;
  }
  return "aria2 at " + printable(address) + ": " + reason;
}

}  // namespace

std::optional<aria2::SendOptions> aria2SendOptions(const Arguments& a, int& status) {
  aria2::ConnectionOverrides overrides;
  overrides.rpcAddress = a.aria2;
  overrides.secretFile = a.secretFile;
  overrides.directory = a.dir;
  overrides.plainHttpAllowed = a.insecureRpc;
  const aria2::Connection c = aria2::connectionFromSettings(paths::settingsFiles(programDirectory()), overrides);
  status = kBadArguments;
  switch (c.problem) {
    case aria2::ConnectionProblem::badAddress:
      usageError("the aria2 address '" + printable(c.options.rpcAddress) + "' is not an http:// or https:// address");
      return std::nullopt;
    case aria2::ConnectionProblem::secretFile:
      usageError(secretProblemText(c.secretFile, c.secretRead));
      return std::nullopt;
    case aria2::ConnectionProblem::plainHttp: usageError(plainHttpText(c.options.rpcAddress)); return std::nullopt;
    case aria2::ConnectionProblem::none: break;
  }
  status = kOk;
  return c.options;
}

int sendToAria2(std::vector<links::ExportLink> found, const aria2::SendOptions& options, bool again,
                const std::function<LinkOrigin(const std::string& real)>& originOf) {
  // Addresses already sent to this aria2 are skipped unless --again; without
  // a usable history the links are sent all the same.
  const std::unique_ptr<links::History> history = openHistory();
  std::vector<links::ExportLink> fresh;
  for (links::ExportLink& l : found) {
    const std::string real = links::prepare(l).real;
    if (history && !again && history->wasSent(real, options.rpcAddress)) {
      std::cout << "-\t" << field(real) << "\talready sent\n";
      continue;
    }
    fresh.push_back(std::move(l));
  }
  found = std::move(fresh);
  std::cout << std::flush;
  std::cerr << "vidorra-cli: sending " << found.size() << " link" << (found.size() == 1 ? "" : "s") << " to aria2 at "
            << printable(options.rpcAddress) << std::endl;
  std::vector<links::SentLink> added;
  const aria2::SendReport report = aria2::sendLinks(found, options, nullptr, [&](const aria2::LinkOutcome& o) {
    switch (o.state) {
      case aria2::LinkOutcome::State::added: {
        std::cout << field(o.gid) << '\t' << field(o.address) << '\n';
        const LinkOrigin origin = originOf ? originOf(o.address) : LinkOrigin{};
        added.push_back({o.address, origin.entryAddress, origin.title, static_cast<std::int64_t>(std::time(nullptr)),
                         options.rpcAddress, o.gid});
        break;
      }
      case aria2::LinkOutcome::State::leftOut:
        std::cout << "-\t" << field(o.address) << '\t'
                  << (o.refusedAddress ? std::string(net::kPrivateAddressRefused) : leftOutReason(o.scheme)) << '\n';
        break;
      case aria2::LinkOutcome::State::notAdded:
        std::cout << "-\t" << field(o.address) << '\t' << notAddedReason(o) << '\n';
        break;
    }
  });
  std::cout << std::flush;
  // What aria2 added goes into the history in one transaction.
  if (history && !history->addAll(added))
    std::cerr << "vidorra-cli: the history could not be written: " << printable(history->error()) << "\n";
  if (report.failure != aria2::Failure::none)
    std::cerr << "vidorra-cli: " << failureText(options.rpcAddress, report) << "\n";
  std::cerr << "vidorra-cli: " << report.added << " added, " << report.leftOut << " left out, " << report.notAdded
            << " not added\n";
  return report.allAdded() ? kOk : kFailed;
}

int runSend(const Arguments& a) {
  int status = kOk;
  const std::optional<aria2::SendOptions> options = aria2SendOptions(a, status);
  if (!options) return status;
  std::vector<links::ExportLink> found;
  std::string title;
  if (!fetchLinks(a, found, &title)) return kFetchFailed;
  const LinkOrigin origin{entryAddress(*a.url), title};
  return sendToAria2(std::move(found), *options, a.again, [&](const std::string&) { return origin; });
}

}  // namespace vidorra::cli

namespace vidorra::cli {
namespace {

// "42%"; "-" when the total is not known (or nothing to fetch).
std::string percentText(const aria2::DownloadStatus& s) {
  const std::optional<int> percent = aria2::percentDone(s);
  if (!percent) return s.state == "complete" ? "100%" : "-";
  return std::to_string(*percent) + "%";
}

json lengthJson(std::int64_t n) { return n < 0 ? json(nullptr) : json(n); }

}  // namespace

int runStatus(const Arguments& a) {
  int status = kOk;
  const std::optional<aria2::SendOptions> options = aria2SendOptions(a, status);
  if (!options) return status;
  const std::unique_ptr<links::History> history = openHistory();
  if (!history) return kFailed;
  const auto rows = history->rows();
  if (!rows) {
    std::cerr << "vidorra-cli: the history could not be read: " << printable(history->error()) << "\n";
    return kFailed;
  }
  std::vector<links::SentLink> sent;
  std::vector<std::string> gids;
  for (const links::SentLink& l : *rows)
    if (l.aria2Address == options->rpcAddress && aria2::isGid(l.gid)) {
      sent.push_back(l);
      gids.push_back(l.gid);
    }

  Interrupt& interrupt = Interrupt::instance();
  if (a.watch) interrupt.catchSigint();
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  for (bool first = true;; first = false) {
    const auto started = std::chrono::steady_clock::now();
    aria2::StatusReport report = aria2::tellStatuses(options->rpcAddress, options->secret, gids, &interrupt.cancel());
    if (interrupt.interrupted()) return kInterrupted;
    if (report.failure != aria2::Failure::none) {
      aria2::SendReport failed;
      failed.failure = report.failure;
      failed.detail = report.detail;
      failed.httpStatus = report.httpStatus;
      std::cerr << "vidorra-cli: " << failureText(options->rpcAddress, failed) << "\n";
      return kFailed;
    }
    bool running = false;
    if (a.json) {
      json list = json::array();
      for (std::size_t i = 0; i < sent.size(); ++i) {
        const aria2::DownloadStatus& s = report.each[i];
        list.push_back({{"address", sent[i].address},
                        {"gid", sent[i].gid},
                        {"state", s.state},
                        {"completed", lengthJson(s.completed)},
                        {"total", lengthJson(s.total)}});
      }
      // Under --watch one document a line, a line each refresh.
      const json doc = {{"downloads", std::move(list)}};
      std::cout << (a.watch ? doc.dump(-1, ' ', false, json::error_handler_t::replace)
                            : doc.dump(2, ' ', false, json::error_handler_t::replace))
                << "\n";
    } else {
      // A terminal shows one table, rewritten each refresh; anything else
      // gets each refresh after a blank line.
      if (a.watch && terminal) std::cout << "\x1b[H\x1b[2J";
      else if (!first) std::cout << "\n";
      for (std::size_t i = 0; i < sent.size(); ++i) {
        const aria2::DownloadStatus& s = report.each[i];
        const auto length = [](std::int64_t n) { return n < 0 ? std::string("-") : std::to_string(n); };
        std::cout << field(s.state) << '\t' << percentText(s) << '\t' << length(s.completed) << '\t' << length(s.total)
                  << '\t' << field(sent[i].gid) << '\t' << field(sent[i].address) << '\n';
      }
    }
    std::cout << std::flush;
    for (const aria2::DownloadStatus& s : report.each) running = running || s.state == "active" || s.state == "waiting";
    if (!a.watch || !running) return kOk;
    interrupt.sleepUntil(started + std::chrono::seconds(1));
    if (interrupt.interrupted()) return kInterrupted;
  }
}

}  // namespace vidorra::cli
