// vidorra-cli: the tutorial catalogue from the command line.
//
// Reads the program's settings file, fetches catalogue pages with the same
// visitPage and parses them with the same functions as the window, and
// prints UTF-8 text or one JSON document. Exit codes: 0 success, 1 a page
// could not be fetched, 2 bad arguments.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/parse.h"
#include "config/settings.h"
#include "core/categories.h"
#include "http/exchange.h"
#include "http/visit_page.h"
#include "text/gbk.h"

namespace {

using namespace vidorra;
using json = nlohmann::json;

constexpr int kOk = 0;
constexpr int kFetchFailed = 1;
constexpr int kBadArguments = 2;

constexpr const char* kUsage =
    "usage: vidorra-cli COMMAND [OPTIONS] [--json]\n"
    "\n"
    "commands:\n"
    "  categories                       index, label and catalogue number of every category\n"
    "  list (--category N | --url URL) [--route 1|2|3]\n"
    "                                   rows of one list page, then the previous link, the\n"
    "                                   next link and the page counter; route 1 (the\n"
    "                                   default), 2, or 3 (smart: both layouts, duplicates\n"
    "                                   removed)\n"
    "  detail --url URL                 an entry's cleaned content, then each link's item\n"
    "                                   text and address\n"
    "  links --url URL                  only the download addresses, one a line\n"
    "\n"
    "  --category N   category index from 1 to 49 (see: vidorra-cli categories)\n"
    "  --url URL      a full address, or one beginning with / on the catalogue site\n"
    "  --json         print one JSON document instead of text\n"
    "\n"
    "The settings come from settings.ini beside the program, or the file named by\n"
    "VIDORRA_SETTINGS. Exit status: 0 done, 1 a page could not be fetched, 2 bad arguments.\n";

struct Arguments {
  std::string command;
  std::optional<int> category;
  std::optional<std::string> url;
  int route = 1;
  bool routeGiven = false;
  bool json = false;
};

int usageError(const std::string& message) {
  std::cerr << "vidorra-cli: " << message << "\n\n" << kUsage;
  return kBadArguments;
}

// A whole number made of digits only (no sign, no blanks), within max.
std::optional<int> parseIndex(const std::string& s, int max) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

// Parses argv into a; returns 0 when the arguments are fine, else the exit
// status after printing the reason.
int parseArguments(int argc, char** argv, Arguments& a) {
  if (argc < 2) return usageError("no command given");
  a.command = argv[1];
  if (a.command != "categories" && a.command != "list" && a.command != "detail" && a.command != "links")
    return usageError("unknown command '" + a.command + "'");
  for (int i = 2; i < argc; ++i) {
    const std::string opt = argv[i];
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (opt == "--json") {
      a.json = true;
    } else if (opt == "--category") {
      if (!value(v)) return usageError("--category needs a category index");
      const auto n = parseIndex(v, 9999);
      if (!n || *n < 1 || *n > 49) return usageError("unknown category index '" + v + "' (1 to 49)");
      a.category = *n;
    } else if (opt == "--url") {
      if (!value(v)) return usageError("--url needs an address");
      a.url = v;
    } else if (opt == "--route") {
      if (!value(v)) return usageError("--route needs 1, 2 or 3");
      const auto n = parseIndex(v, 9999);
      if (!n || *n < 1 || *n > 3) return usageError("unknown route '" + v + "' (1, 2 or 3)");
      a.route = *n;
      a.routeGiven = true;
    } else {
      return usageError("unknown argument '" + opt + "'");
    }
  }
  const bool isList = a.command == "list";
  if (a.command == "categories" && (a.category || a.url || a.routeGiven))
    return usageError("categories takes no --category, --url or --route");
  if (!isList && (a.category || a.routeGiven) && a.command != "categories")
    return usageError(a.command + " takes --url only");
  if (isList && a.category && a.url) return usageError("list takes --category or --url, not both");
  if (isList && !a.category && !a.url) return usageError("list needs --category N or --url URL");
  if ((a.command == "detail" || a.command == "links") && !a.url) return usageError(a.command + " needs --url URL");
  if (a.url && a.url->find_first_not_of(' ') == std::string::npos) return usageError("--url needs an address");
  return kOk;
}

std::string programDirectory() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// GBK text of the system to UTF-8 for printing.
std::string out(std::string_view gbk) { return utf8FromGbk(gbk); }

// A site-relative address (beginning with "/") is on the catalogue site.
std::string resolveAddress(const std::string& utf8Url) {
  const std::string url = gbkFromUtf8(utf8Url);
  if (!url.empty() && url[0] == '/') return settings().catalogueSiteBase + url;
  return url;
}

// Fetches the page text into `text`; false (after a message with the
// reason) when the fetch failed (no answer, a broken or cut-short body, a
// body past its bound) or ran out of time.
bool fetchPage(const std::string& address, std::string& text) {
  std::string url = address;
  std::string failure;
  VisitOptions options;
  options.failureOut = &failure;
  const std::string body = visitPage(url, options);
  if (!failure.empty() || body.empty() || body == timeoutText()) {
    std::cerr << "vidorra-cli: could not fetch " << out(url) << " ("
              << (!failure.empty() ? failure : body.empty() ? "no answer" : "timed out") << ")\n";
    return false;
  }
  text = catalogueText(body);
  return true;
}

void print(const json& doc) {
  std::cout << doc.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

// Line breaks of the system's texts (CR LF) as plain line feeds.
std::string lines(std::string_view gbk) {
  std::string t = out(gbk), r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i)
    if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) r += t[i];
  return r;
}

int runCategories(const Arguments& a) {
  const auto& table = categoryTable();
  json doc = json::array();
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (a.json)
      doc.push_back({{"index", i}, {"label", table[i].labelUtf8}, {"catalogue", table[i].catalogueNumber}});
    else
      std::cout << i << '\t' << table[i].labelUtf8 << '\t' << table[i].catalogueNumber << '\n';
  }
  if (a.json) print(doc);
  return kOk;
}

int runList(const Arguments& a) {
  const std::string address = a.category ? categoryListAddress(*a.category) : resolveAddress(*a.url);
  std::string text;
  if (!fetchPage(address, text)) return kFetchFailed;
  const ListRoute route = a.route == 1 ? ListRoute::one : a.route == 2 ? ListRoute::two : ListRoute::smart;
  const ListPage page = parseListPage(text, route);
  const std::string prev = out(page.prevLink.value_or("")), next = out(page.nextLink.value_or("")),
                    counter = out(page.counter.value_or(""));
  if (a.json) {
    json rows = json::array();
    for (const ListRow& r : page.rows)
      rows.push_back({{"title", out(r.title)},
                      {"recommended", out(r.recommended)},
                      {"size", out(r.size)},
                      {"date", out(r.date)},
                      {"address", out(r.address)}});
    print({{"rows", rows}, {"prev", prev}, {"next", next}, {"counter", counter}});
    return kOk;
  }
  for (const ListRow& r : page.rows)
    std::cout << lines(r.title) << '\t' << lines(r.recommended) << '\t' << lines(r.size) << '\t' << lines(r.date)
              << '\t' << lines(r.address) << '\n';
  std::cout << "prev: " << prev << "\nnext: " << next << "\ncounter: " << counter << '\n';
  return kOk;
}

int runDetail(const Arguments& a, bool linksOnly) {
  std::string text;
  if (!fetchPage(resolveAddress(*a.url), text)) return kFetchFailed;
  const Settings& s = settings();
  if (linksOnly) {
    const std::vector<DetailLink> links = parseDetailLinks(text);
    json doc = json::array();
    for (const DetailLink& l : links) {
      if (a.json) doc.push_back(out(l.address));
      else std::cout << out(l.address) << '\n';
    }
    if (a.json) print(doc);
    return kOk;
  }
  const DetailPage page = parseDetailPage(text, s.detailAdScriptAddress, s.detailSelectScriptAddress);
  if (a.json) {
    json links = json::array();
    for (const DetailLink& l : page.links) links.push_back({{"item", out(l.item)}, {"address", out(l.address)}});
    print({{"content", out(page.content)}, {"links", links}});
    return kOk;
  }
  std::cout << lines(page.content);
  if (!page.content.empty() && page.content.back() != '\n') std::cout << '\n';
  std::cout << "links: " << page.links.size() << '\n';
  for (const DetailLink& l : page.links) std::cout << out(l.item) << '\t' << out(l.address) << '\n';
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return kOk;
  }
  Arguments a;
  if (const int status = parseArguments(argc, argv, a); status != kOk) return status;
  if (a.command == "categories") return runCategories(a);
  loadSettings(programDirectory());
  setMaxResponseBytes(maxResponseBytesOf(settings()));
  if (a.command == "list") return runList(a);
  return runDetail(a, a.command == "links");
}
