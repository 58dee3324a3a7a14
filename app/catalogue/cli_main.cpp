// vidorra-cli: the tutorial catalogue from the command line.
//
// Reads the program's settings file, fetches catalogue pages with the same
// HTTP exchange and parses them with the same functions as the window, and
// prints UTF-8 text or one JSON document; hands an entry's links to aria2.
// It has no window and no event loop, so it waits for its fetch plainly and
// links no window toolkit: a command loads only the libraries it uses.
// Exit codes: 0 success, 1 a page could not be fetched (or a file could not
// be written, or a link was not added to aria2), 2 bad arguments, 130 a walk
// over every page stopped by Ctrl+C.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/catalogue/parse.h"
#include "app/catalogue/walk.h"
#include "app/core/categories.h"
#include "app/links/aria2_client.h"
#include "app/links/link_export.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/http/exchange.h"
#include "web/text/gbk.h"

namespace {

using namespace vidorra;
using json = nlohmann::json;

constexpr int kOk = 0;
constexpr int kFetchFailed = 1;
constexpr int kFailed = 1;  // a file not written, a link not added
constexpr int kBadArguments = 2;
constexpr int kInterrupted = 130;  // as a shell reports a program ended by SIGINT
// The window's time limit for a page.
constexpr auto kFetchLimit = std::chrono::seconds(60);

// The help text. The manual page is made from this text at build time
// (packaging/help_to_man.py): the usage lines, description paragraphs (the
// first sentence is the page's summary), then sections ("commands:") whose
// entries start two spaces in, each term ended by two spaces or the line.
constexpr const char* kUsage =
    "usage: vidorra-cli COMMAND [OPTIONS]\n"
    "       vidorra-cli --help\n"
    "\n"
    "Vidorra's tutorial catalogue from the command line. Reads the catalogue site\n"
    "without the window, with the program's settings, page fetching and parsing,\n"
    "and prints UTF-8 text or one JSON document; hands an entry's download links to\n"
    "aria2. Real addresses: thunder://, flashget:// and qqdl:// links are decoded;\n"
    "non-ASCII characters are written as percent-encoded UTF-8.\n"
    "\n"
    "commands:\n"
    "  categories                       index, label and catalogue number of every category\n"
    "  list (--category N | --url URL) [--route 1|2|3] [--all [--max-pages N]]\n"
    "                                   rows of one list page, then the previous link, the\n"
    "                                   next link and the page counter; route 1 (the\n"
    "                                   default), 2, or 3 (smart: both layouts, duplicates\n"
    "                                   removed). --all: the rows of every page, following\n"
    "                                   the next links (each page and each address once),\n"
    "                                   then the links and counter of the last page read\n"
    "  detail --url URL                 an entry's cleaned content, then each link's item\n"
    "                                   text and address\n"
    "  links --url URL [--format text|aria2|json] [--output FILE]\n"
    "                                   an entry's download links: text, one real address\n"
    "                                   a line (the default); aria2, an input file for\n"
    "                                   aria2c -i; json, item, name, address and real\n"
    "                                   address of each link\n"
    "  send --url URL [--aria2 ADDRESS] [--secret-file FILE] [--dir DIR] [--insecure-rpc]\n"
    "                                   hands an entry's links to aria2 over JSON-RPC;\n"
    "                                   prints GID<TAB>address for each added link and\n"
    "                                   -<TAB>address<TAB>reason for each other one\n"
    "\n"
    "options:\n"
    "  --category N        category index from 1 to 49 (see: vidorra-cli categories)\n"
    "  --url URL           a full address, or one beginning with / on the catalogue site\n"
    "  --route 1|2|3       the parsing route of a list page (default 1)\n"
    "  --all               every page of the category (list); Ctrl+C stops and prints\n"
    "                      the rows read so far\n"
    "  --max-pages N       read at most N pages (1 to 9999; default: no limit)\n"
    "  --json              print one JSON document instead of text (links: --format json)\n"
    "  --format text|aria2|json\n"
    "                      what links prints or writes (default text)\n"
    "  --output FILE       write the file whole (or not at all) instead of printing\n"
    "  --aria2 ADDRESS     aria2's JSON-RPC address (setting Aria2RpcAddress,\n"
    "                      default http://127.0.0.1:6800/jsonrpc)\n"
    "  --secret-file FILE  a file of your own, mode 0600, whose first line is aria2's\n"
    "                      secret (setting Aria2SecretFile; the secret is never taken\n"
    "                      from the command line)\n"
    "  --dir DIR           aria2's download folder (setting Aria2Directory)\n"
    "  --insecure-rpc      send the secret even over plain http:// to an aria2 on\n"
    "                      another machine, where anyone on the way can read it;\n"
    "                      without it such a send is refused (https://, this\n"
    "                      machine's own addresses and a send without a secret need\n"
    "                      nothing)\n"
    "  --help, -h          print this text\n"
    "\n"
    "exit status:\n"
    "  0  done\n"
    "  1  a page could not be fetched, a file could not be written or a link was\n"
    "     not added to aria2\n"
    "  2  bad arguments\n"
    "  130  list --all stopped by Ctrl+C (the rows read so far were printed)\n"
    "\n"
    "environment:\n"
    "  VIDORRA_SETTINGS    names the only settings file to read\n"
    "  XDG_CONFIG_HOME     the folder of the user's settings (default ~/.config)\n"
    "\n"
    "files:\n"
    "  PROGRAM_FOLDER/settings.ini\n"
    "                      the settings shipped with the program (PROGRAM_FOLDER is\n"
    "                      /usr/lib/vidorra when installed)\n"
    "  $XDG_CONFIG_HOME/vidorra/settings.ini\n"
    "                      the user's settings, read after the shipped ones: each key\n"
    "                      set here wins; not read when the program folder holds a\n"
    "                      file named portable (a portable copy reads only its own)\n"
    "  $XDG_CONFIG_HOME/vidorra/aria2.secret\n"
    "                      where the window's aria2 dialog writes aria2's secret\n";

struct Arguments {
  std::string command;
  std::optional<int> category;
  std::optional<std::string> url;
  int route = 1;
  bool routeGiven = false;
  bool json = false;
  bool all = false;
  std::optional<int> maxPages;
  std::optional<std::string> format;
  std::optional<std::string> output;
  std::optional<std::string> aria2;
  std::optional<std::string> secretFile;
  std::optional<std::string> dir;
  bool insecureRpc = false;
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

// One option: its name, whether a value follows it, and what it does with
// that value (an error text, or empty when it is fine).
struct OptionSpec {
  const char* name;
  bool takesValue;
  std::string (*apply)(Arguments& a, const std::string& value);
};

std::string setText(std::optional<std::string>& field, const std::string& value, const char* what) {
  if (value.empty()) return std::string(what);
  field = value;
  return {};
}

const std::vector<OptionSpec>& optionSpecs() {
  static const std::vector<OptionSpec> specs = {
      {"--json", false, [](Arguments& a, const std::string&) { a.json = true; return std::string(); }},
      {"--category", true,
       [](Arguments& a, const std::string& v) {
         const auto n = parseIndex(v, 9999);
         if (!n || *n < 1 || *n > 49) return "unknown category index '" + v + "' (1 to 49)";
         a.category = *n;
         return std::string();
       }},
      {"--url", true,
       [](Arguments& a, const std::string& v) {
         if (v.find_first_not_of(' ') == std::string::npos) return std::string("--url needs an address");
         a.url = v;
         return std::string();
       }},
      {"--route", true,
       [](Arguments& a, const std::string& v) {
         const auto n = parseIndex(v, 9999);
         if (!n || *n < 1 || *n > 3) return "unknown route '" + v + "' (1, 2 or 3)";
         a.route = *n;
         a.routeGiven = true;
         return std::string();
       }},
      {"--all", false, [](Arguments& a, const std::string&) { a.all = true; return std::string(); }},
      {"--max-pages", true,
       [](Arguments& a, const std::string& v) {
         const auto n = parseIndex(v, 9999);
         if (!n || *n < 1) return "--max-pages needs a whole number from 1 to 9999, not '" + v + "'";
         a.maxPages = *n;
         return std::string();
       }},
      {"--format", true,
       [](Arguments& a, const std::string& v) {
         if (!links::exportFormatNamed(v)) return "unknown format '" + v + "' (text, aria2 or json)";
         a.format = v;
         return std::string();
       }},
      {"--output", true,
       [](Arguments& a, const std::string& v) { return setText(a.output, v, "--output needs a file name"); }},
      {"--aria2", true,
       [](Arguments& a, const std::string& v) {
         if (!aria2::isRpcAddress(v)) return "--aria2 needs an http:// or https:// address, not '" + v + "'";
         a.aria2 = v;
         return std::string();
       }},
      {"--secret-file", true,
       [](Arguments& a, const std::string& v) { return setText(a.secretFile, v, "--secret-file needs a file name"); }},
      {"--dir", true, [](Arguments& a, const std::string& v) { return setText(a.dir, v, "--dir needs a folder"); }},
      {"--insecure-rpc", false, [](Arguments& a, const std::string&) { a.insecureRpc = true; return std::string(); }},
  };
  return specs;
}

// The options each command takes. A new command or option is one line here
// (and one in optionSpecs).
struct CommandSpec {
  const char* name;
  std::vector<std::string> options;
  bool needsUrl;
};

const std::vector<CommandSpec>& commandSpecs() {
  static const std::vector<CommandSpec> specs = {
      {"categories", {"--json"}, false},
      {"list", {"--category", "--url", "--route", "--all", "--max-pages", "--json"}, false},
      {"detail", {"--url", "--json"}, true},
      {"links", {"--url", "--format", "--output", "--json"}, true},
      {"send", {"--url", "--aria2", "--secret-file", "--dir", "--insecure-rpc"}, true},
  };
  return specs;
}

// "takes --url only", "takes --url, --format and --output only".
std::string takesOnly(const CommandSpec& c) {
  std::vector<std::string> shown;
  for (const std::string& o : c.options)
    if (o != "--json") shown.push_back(o);
  if (shown.empty()) return c.name + std::string(" takes no options but --json");
  std::string list;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) list += i + 1 == shown.size() ? " and " : ", ";
    list += shown[i];
  }
  return c.name + std::string(" takes ") + list + " only";
}

// Parses argv into a; returns 0 when the arguments are fine, else the exit
// status after printing the reason.
int parseArguments(int argc, char** argv, Arguments& a) {
  if (argc < 2) return usageError("no command given");
  a.command = argv[1];
  const CommandSpec* command = nullptr;
  for (const CommandSpec& c : commandSpecs())
    if (a.command == c.name) command = &c;
  if (!command) return usageError("unknown command '" + a.command + "'");
  for (int i = 2; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--secret" || opt.rfind("--secret=", 0) == 0)
      return usageError("the secret is read only from a file (--secret-file FILE), never from the command line");
    const OptionSpec* option = nullptr;
    for (const OptionSpec& o : optionSpecs())
      if (opt == o.name) option = &o;
    if (!option) return usageError("unknown argument '" + opt + "'");
    if (std::find(command->options.begin(), command->options.end(), opt) == command->options.end())
      return usageError(takesOnly(*command));
    std::string value;
    if (option->takesValue) {
      if (i + 1 >= argc) {
        if (opt == "--category") return usageError("--category needs a category index");
        if (opt == "--url") return usageError("--url needs an address");
        if (opt == "--route") return usageError("--route needs 1, 2 or 3");
        if (opt == "--max-pages") return usageError("--max-pages needs a whole number from 1 to 9999");
        return usageError(opt + " needs a value");
      }
      value = argv[++i];
    }
    if (const std::string problem = option->apply(a, value); !problem.empty()) return usageError(problem);
  }
  if (a.command == "list" && a.category && a.url) return usageError("list takes --category or --url, not both");
  if (a.command == "list" && !a.category && !a.url) return usageError("list needs --category N or --url URL");
  if (a.maxPages && !a.all) return usageError("--max-pages goes with --all");
  if (command->needsUrl && !a.url) return usageError(a.command + " needs --url URL");
  if (a.json && a.format && *a.format != "json") return usageError("--json and --format " + *a.format + " disagree");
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

// Text from outside (aria2's messages, addresses from pages) on a terminal: control characters,
// which could steer the terminal, become "?", and a long text is cut.
std::string printable(std::string s) {
  constexpr std::size_t kMax = 300;
  if (s.size() > kMax) s = s.substr(0, kMax) + "...";
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

// Ctrl+C during a walk over every page: the fetch under way is aborted at
// once and the walk stops with the rows it has. SIGINT is blocked in every
// thread and taken by a thread of its own (sigwait), so nothing runs inside
// a signal handler.
class Interrupt {
 public:
  static Interrupt& instance() {
    static Interrupt i;
    return i;
  }

  // Takes SIGINT from now on. Called before any other thread starts, so
  // every thread inherits the blocked signal.
  void catchSigint() {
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
          std::lock_guard lock(mutex_);
          interrupted_ = true;
          if (current_) current_->cancel();
        }
      });
    } catch (const std::system_error&) {
      // No thread to take the signal: Ctrl+C ends the program as usual.
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
  }

  ~Interrupt() {
    if (!watcher_.joinable()) return;
    pthread_kill(watcher_.native_handle(), SIGUSR1);
    watcher_.join();
  }

  bool interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
  }

  // The fetch that Ctrl+C aborts; false (nothing to fetch) once interrupted.
  bool enter(ExchangeCancel* cancel) {
    std::lock_guard lock(mutex_);
    if (interrupted_) return false;
    current_ = cancel;
    return true;
  }
  void leave() {
    std::lock_guard lock(mutex_);
    current_ = nullptr;
  }

 private:
  mutable std::mutex mutex_;
  bool interrupted_ = false;
  ExchangeCancel* current_ = nullptr;
  std::thread watcher_;
};

// The body of a GET of `url` ("http://" is put in front of an address
// without a scheme) with the window's request, run on a worker thread and
// given up after the time limit. nullopt when the limit passed first;
// `failure` receives the reason of a transfer that failed (empty body).
std::optional<std::string> fetchBody(std::string& url, std::string& failure) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) url = "http://" + url;
  struct Shared {
    ExchangeRecord record;
    ExchangeCancel cancel;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  } shared;
  ExchangeRecord& record = shared.record;
  record.field(1) = url;
  record.field(2) = "GET";
  record.field(7) = "真"_gbk;  // follow redirects
  Interrupt& interrupt = Interrupt::instance();
  if (!interrupt.enter(&shared.cancel)) {
    failure = "interrupted";
    return std::string();
  }
  struct Leave {
    Interrupt& i;
    ~Leave() { i.leave(); }
  } leave{interrupt};
  std::thread worker;
  try {
    worker = std::thread([&shared] {
      httpExchange(shared.record, &shared.cancel);
      std::lock_guard lock(shared.mutex);
      shared.done = true;
      shared.ended.notify_all();
    });
  } catch (const std::system_error&) {
    return std::string();  // no thread to run it: nothing fetched
  }
  bool inTime;
  {
    std::unique_lock lock(shared.mutex);
    inTime = shared.ended.wait_for(lock, kFetchLimit, [&shared] { return shared.done; });
  }
  // An abandoned transfer ends at once, so the worker is joined promptly.
  if (!inTime) shared.cancel.cancel();
  worker.join();
  if (!inTime) return std::nullopt;
  failure = interrupt.interrupted() && !record.failure.empty() ? "interrupted" : record.failure;
  return std::move(record.field(1));
}

// Fetches the page text into `text`; false (after a message with the
// reason) when the fetch failed (no answer, a broken or cut-short body, a
// body past its bound) or ran out of time.
bool fetchPage(const std::string& address, std::string& text, bool newLineFirst = false) {
  std::string url = address;
  std::string failure;
  const std::optional<std::string> body = fetchBody(url, failure);
  if (failure == "interrupted") return false;
  if (!body || !failure.empty() || body->empty()) {
    std::cerr << (newLineFirst ? "\n" : "") << "vidorra-cli: could not fetch " << printable(out(url)) << " ("
              << (!body ? "timed out" : !failure.empty() ? failure : "no answer") << ")\n";
    return false;
  }
  text = catalogueText(*body);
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

ListRoute routeOf(const Arguments& a) {
  return a.route == 1 ? ListRoute::one : a.route == 2 ? ListRoute::two : ListRoute::smart;
}

// The rows, then the paging links and counter of the last page read; with
// `pages` (a walk) also the number of pages read.
void printList(const Arguments& a, const std::vector<ListRow>& rows, const ListPage& last,
               std::optional<int> pages = std::nullopt) {
  const std::string prev = out(last.prevLink.value_or("")), next = out(last.nextLink.value_or("")),
                    counter = out(last.counter.value_or(""));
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
    doc["prev"] = prev;
    doc["next"] = next;
    doc["counter"] = counter;
    print(doc);
    return;
  }
  for (const ListRow& r : rows)
    std::cout << lines(r.title) << '\t' << lines(r.recommended) << '\t' << lines(r.size) << '\t' << lines(r.date)
              << '\t' << lines(r.address) << '\n';
  std::cout << "prev: " << prev << "\nnext: " << next << "\ncounter: " << counter << '\n';
  if (pages) std::cout << "pages: " << *pages << '\n';
}

// Every page of the category, each next page by its "下一页" link. A page
// that cannot be fetched or Ctrl+C ends the walk: the rows read so far are
// printed all the same.
int runListAll(const Arguments& a, const std::string& firstAddress) {
  Interrupt::instance().catchSigint();
  // Progress goes to a terminal only: "page 3 of 20, 57 rows", rewritten
  // in place.
  const bool progress = isatty(STDERR_FILENO) == 1;
  ListWalk walk(firstAddress, settings().catalogueSiteBase, a.maxPages.value_or(0));
  std::vector<ListRow> rows;
  int status = kOk;
  while (!walk.done()) {
    if (progress) {
      std::cerr << "\rvidorra-cli: page " << walk.pagesRead() + 1;
      if (!walk.pageCount().empty()) std::cerr << " of " << walk.pageCount();
      std::cerr << ", " << rows.size() << " rows so far\x1b[K" << std::flush;
    }
    std::string text;
    const bool fetched = !Interrupt::instance().interrupted() && fetchPage(walk.next(), text, progress);
    if (Interrupt::instance().interrupted()) {
      status = kInterrupted;
      break;
    }
    if (!fetched) {
      status = kFetchFailed;
      break;
    }
    for (ListRow& r : walk.take(parseListPage(text, routeOf(a)))) rows.push_back(std::move(r));
  }
  if (progress) std::cerr << "\r\x1b[K" << std::flush;
  if (status == kInterrupted)
    std::cerr << "vidorra-cli: stopped after " << walk.pagesRead() << " page" << (walk.pagesRead() == 1 ? "" : "s")
              << "\n";
  printList(a, rows, walk.lastPage(), walk.pagesRead());
  return status;
}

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
  std::cout << lines(page.content);
  if (!page.content.empty() && page.content.back() != '\n') std::cout << '\n';
  std::cout << "links: " << page.links.size() << '\n';
  for (const DetailLink& l : page.links) std::cout << out(l.item) << '\t' << out(l.address) << '\n';
  return kOk;
}

// The download links of the entry at a.url; false (after a message) when
// the page cannot be fetched.
bool fetchLinks(const Arguments& a, std::vector<links::ExportLink>& result) {
  std::string text;
  if (!fetchPage(resolveAddress(*a.url), text)) return false;
  for (DetailLink& l : parseDetailLinks(text))
    result.push_back({std::move(l.item), std::move(l.name), std::move(l.address)});
  return true;
}

int runLinks(const Arguments& a) {
  std::vector<links::ExportLink> found;
  if (!fetchLinks(a, found)) return kFetchFailed;
  const links::ExportFormat format =
      a.json ? links::ExportFormat::json : links::exportFormatNamed(a.format.value_or("text")).value();
  const std::string text = links::exportText(format, found);
  if (!a.output) {
    std::cout << text;
    return kOk;
  }
  std::string error;
  if (!links::writeFileAtomically(*a.output, text, &error)) {
    std::cerr << "vidorra-cli: could not write " << error << "\n";
    return kFailed;
  }
  return kOk;
}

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

// Why a link was not added, for its output line.
std::string notAddedReason(const aria2::LinkOutcome& o) {
  switch (o.failure) {
    case aria2::Failure::unreachable: return "not added: aria2 did not answer";
    case aria2::Failure::timedOut: return "not added: aria2 did not answer within 10 seconds";
    case aria2::Failure::cancelled: return "not added: the send was stopped";
    case aria2::Failure::unauthorized: return "not added: aria2 refused the secret";
    case aria2::Failure::errorAnswer: return "not added: aria2 answered with an error: " + printable(o.detail);
    case aria2::Failure::badAnswer: return "not added: the answer was not aria2's (" + printable(o.detail) + ")";
    case aria2::Failure::badAddress: return "not added: the aria2 address is not an http(s) address";
    case aria2::Failure::plainHttp: return "not added: the secret would be sent unencrypted";
    case aria2::Failure::none: break;
  }
  return "not added";
}

std::string plainHttpText(const std::string& address) {
  return "aria2 at " + printable(address) +
         " is on another machine over plain http: the secret would cross the network unencrypted; use an https:// "
         "address, or pass --insecure-rpc to send it anyway";
}

std::string failureText(const std::string& address, const aria2::SendReport& r) {
  const std::string at = "aria2 at " + printable(address);
  switch (r.failure) {
    case aria2::Failure::unreachable: return at + " did not answer; is it running with --enable-rpc?";
    case aria2::Failure::timedOut: return at + " did not answer within 10 seconds";
    case aria2::Failure::cancelled: return "the send was stopped";
    case aria2::Failure::unauthorized:
      return at + " refused the secret; check the secret file (--secret-file or the setting Aria2SecretFile)";
    case aria2::Failure::errorAnswer: return at + " answered with an error: " + printable(r.detail);
    case aria2::Failure::badAnswer:
      return printable(address) + " did not answer like aria2 (HTTP " + std::to_string(r.httpStatus) + ": " +
             printable(r.detail) + ")";
    case aria2::Failure::badAddress: return printable(address) + " is not an http:// or https:// address";
    case aria2::Failure::plainHttp: return plainHttpText(address);
    case aria2::Failure::none: break;
  }
  return {};
}

int runSend(const Arguments& a) {
  const aria2::Settings saved = aria2::loadSettings(paths::settingsFiles(programDirectory()));
  aria2::SendOptions options;
  options.rpcAddress = a.aria2.value_or(saved.rpcAddress);
  options.directory = a.dir.value_or(saved.directory);
  if (!aria2::isRpcAddress(options.rpcAddress))
    return usageError("the aria2 address '" + printable(options.rpcAddress) + "' is not an http:// or https:// address");
  const std::string secretFile = a.secretFile.value_or(saved.secretFile);
  const aria2::SecretRead secret = aria2::readSecretFile(secretFile);
  if (secret.problem != aria2::SecretProblem::none) return usageError(secretProblemText(secretFile, secret));
  options.secret = secret.secret;
  options.plainHttpAllowed = a.insecureRpc || saved.plainHttpConfirmedFor(options.rpcAddress);
  if (options.secret && !options.plainHttpAllowed && aria2::isPlainHttpToAnotherHost(options.rpcAddress))
    return usageError(plainHttpText(options.rpcAddress));

  std::vector<links::ExportLink> found;
  if (!fetchLinks(a, found)) return kFetchFailed;
  std::cerr << "vidorra-cli: sending " << found.size() << " link" << (found.size() == 1 ? "" : "s") << " to aria2 at "
            << printable(options.rpcAddress) << std::endl;
  const aria2::SendReport report = aria2::sendLinks(found, options, nullptr, [](const aria2::LinkOutcome& o) {
    switch (o.state) {
      case aria2::LinkOutcome::State::added: std::cout << o.gid << '\t' << o.address << std::endl; break;
      case aria2::LinkOutcome::State::leftOut:
        std::cout << "-\t" << o.address << '\t' << leftOutReason(o.scheme) << std::endl;
        break;
      case aria2::LinkOutcome::State::notAdded: std::cout << "-\t" << o.address << '\t' << notAddedReason(o) << std::endl; break;
    }
  });
  if (report.failure != aria2::Failure::none) std::cerr << "vidorra-cli: " << failureText(options.rpcAddress, report) << "\n";
  std::cerr << "vidorra-cli: " << report.added << " added, " << report.leftOut << " left out, " << report.notAdded
            << " not added\n";
  return report.allAdded() ? kOk : kFailed;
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
  if (a.command == "links") return runLinks(a);
  if (a.command == "send") return runSend(a);
  return runDetail(a);
}
