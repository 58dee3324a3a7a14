/*
 * Turns vidorra-cli's command line into an Arguments value, and holds the help text that both the
 * --help output and the manual page are made from. parseArguments takes the command from argv[1]
 * and looks it up in commandSpecs, then checks each later argument against optionSpecs and against
 * that command's own option list. Each option's apply function checks its value and stores it in
 * Arguments. After that come the checks between options, which no single option can make. Every
 * refusal goes through usageError, which prints the reason and the whole help text and returns
 * kBadArguments, so a caller can simply return that result.
 */
#include "app/cli/cli_args.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "app/catalogue/walk.h"
#include "app/links/aria2_client.h"
#include "app/links/link_export.h"
#include "web/config/settings.h"

namespace vidorra::cli {

// The help text. The manual page is made from this text at build time
// (packaging/help_to_man.py): the usage lines, description paragraphs (the
// first sentence is the page's summary), then sections ("commands:") whose
// entries start two spaces in, each term ended by two spaces or the line.
const char* const kUsage =
    "usage: vidorra-cli COMMAND [OPTIONS]\n"
    "       vidorra-cli --help\n"
    "\n"
    "Vidorra's tutorial catalogue from the command line. Reads the catalogue site\n"
    "without the window, with the program's settings, page fetching and parsing,\n"
    "and prints UTF-8 text or one JSON document; hands an entry's download links to\n"
    "aria2. Real addresses: thunder://, flashget:// and qqdl:// links are decoded;\n"
    "non-ASCII characters are written as percent-encoded UTF-8.\n"
    "\n"
    "In text output, every control character that comes from a page or a server is\n"
    "written visibly, so that each row stays one line of its tab-separated fields\n"
    "and nothing steers the terminal: \\t, \\r and \\n for tab, carriage return and\n"
    "line feed, \\x1b and the like for the other C0 controls and DEL, \\u0085 and the\n"
    "like for C1 controls, \\xff for a byte that is no UTF-8, and \\\\ for a backslash\n"
    "itself. An entry's content (detail) keeps its line feeds and tabs. JSON output\n"
    "escapes as JSON does.\n"
    "\n"
    "commands:\n"
    "  categories                       index, label and catalogue number of every category\n"
    "  list (--category N | --url URL) [--route 1|2|3] [--all [--max-pages N]]\n"
    "                                   rows of one list page, then the previous link, the\n"
    "                                   next link and the page counter; route 1 (the\n"
    "                                   default), 2, or 3 (smart: both layouts, duplicates\n"
    "                                   removed). --all: the rows of every page, following\n"
    "                                   the next links (each page and each address once),\n"
    "                                   printed page by page, then the links and counter\n"
    "                                   of the last page read; it stops at the page limit\n"
    "                                   (--max-pages) or at 100000 rows, and says so on\n"
    "                                   stderr\n"
    "  detail --url URL                 an entry's cleaned content, then each link's item\n"
    "                                   text and address\n"
    "  links --url URL [--format text|aria2|json] [--output FILE] [--check]\n"
    "                                   an entry's download links: text, one real address\n"
    "                                   a line (the default); aria2, an input file for\n"
    "                                   aria2c -i; json, item, name, address and real\n"
    "                                   address of each link. --check: each link is\n"
    "                                   checked (text or json only): text becomes\n"
    "                                   STATE<TAB>SIZE<TAB>real address, SIZE in bytes or\n"
    "                                   - when unknown; json gains \"check\" with \"state\",\n"
    "                                   \"size\", \"status\" (HTTP), \"reason\" and \"code\"\n"
    "                                   per link\n"
    "  send --url URL [--aria2 ADDRESS] [--secret-file FILE] [--dir DIR] [--insecure-rpc] [--again]\n"
    "                                   hands an entry's links to aria2 over JSON-RPC;\n"
    "                                   prints GID<TAB>address for each added link and\n"
    "                                   -<TAB>address<TAB>reason for each other one; an\n"
    "                                   address already sent to the same aria2 address is\n"
    "                                   skipped (-<TAB>address<TAB>already sent) unless\n"
    "                                   --again; each address added goes into the history\n"
    "  history [--json] [--clear]       the links handed to aria2, oldest first: time\n"
    "                                   (UTC), GID, address, aria2 address, entry title\n"
    "                                   and entry address; --clear deletes them all\n"
    "  status [--aria2 ADDRESS] [--secret-file FILE] [--json] [--watch]\n"
    "                                   the history's downloads sent to that aria2 address\n"
    "                                   with aria2's state of each (active, waiting,\n"
    "                                   paused, error, complete, removed; unknown when\n"
    "                                   aria2 no longer knows it), asked in one request:\n"
    "                                   STATE<TAB>PERCENT<TAB>COMPLETED<TAB>TOTAL<TAB>GID<TAB>\n"
    "                                   address (lengths in bytes, - when unknown); json,\n"
    "                                   {\"downloads\": [{\"address\", \"gid\", \"state\",\n"
    "                                   \"completed\", \"total\"}]}. --watch asks again every\n"
    "                                   second until none is active or waiting (json: one\n"
    "                                   document a line); Ctrl+C ends it\n"
    "  harvest (--category N | --url URL) [--route 1|2|3] [--all [--max-pages N]]\n"
    "                                   [--jobs N] [--format text|aria2|json] [--output FILE]\n"
    "                                   [--check] [--send [--aria2 ADDRESS] [--secret-file FILE]\n"
    "                                   [--dir DIR] [--insecure-rpc] [--again]]\n"
    "                                   the download links of every entry of the first\n"
    "                                   list page, or with --all of every page (walked as\n"
    "                                   list --all walks them), each entry page fetched\n"
    "                                   and parsed as detail does, --jobs at a time;\n"
    "                                   written in list order: text, each real address\n"
    "                                   once, in the order it first appears; aria2, an\n"
    "                                   input file of each real address once; json,\n"
    "                                   {\"pages\", \"entries\": [{\"address\", \"title\",\n"
    "                                   \"links\"}], \"failed\": [{\"address\", \"code\",\n"
    "                                   \"reason\"}]}.\n"
    "                                   An entry page that cannot be fetched or answers\n"
    "                                   with an HTTP error is named on stderr, the others\n"
    "                                   are still written (exit 1);\n"
    "                                   Ctrl+C writes the entries complete so far.\n"
    "                                   --check checks each real address once (text or\n"
    "                                   json, as links --check; json gains \"check\" in\n"
    "                                   each link). --send hands every real address to\n"
    "                                   aria2 in one batch and prints what send prints,\n"
    "                                   skipping what was sent before unless --again\n"
    "\n"
    "options:\n"
    "  --category N        category index from 1 to 49 (see: vidorra-cli categories)\n"
    "  --url URL           a full address, or one beginning with / on the catalogue site\n"
    "  --route 1|2|3       the parsing route of a list page (default 1)\n"
    "  --all               every page of the category (list, harvest); Ctrl+C stops\n"
    "                      and prints what was read so far\n"
    "  --max-pages N       read at most N pages (1 to 9999; setting WalkMaxPages,\n"
    "                      default 500)\n"
    "  --json              print one JSON document instead of text (links: --format json)\n"
    "  --jobs N            how many entry pages harvest fetches at once, and the most\n"
    "                      connections to one host (1 to 16; setting HarvestJobs,\n"
    "                      default 4); the setting HarvestDelayMs (default 0) spaces\n"
    "                      the starts of fetches to one host, in milliseconds\n"
    "  --send              hand the harvested links to aria2 instead of printing them\n"
    "  --format text|aria2|json\n"
    "                      what links or harvest prints or writes (default text)\n"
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
    "  --check             check each web link (http, https, ftp): HEAD, redirects\n"
    "                      followed, or a GET of one byte when HEAD is refused or\n"
    "                      gives no length; never more than one byte of a file is\n"
    "                      read. A few at a time (setting HarvestJobs, default 4).\n"
    "                      States: ok (2xx; the size from Content-Length or\n"
    "                      Content-Range), missing (404, 410), error (any other\n"
    "                      answer, no connection, a time-out; with the reason),\n"
    "                      unchecked (ed2k, magnet, a link that does not decode)\n"
    "  --again             send also the addresses the history says were sent to\n"
    "                      this aria2 address before\n"
    "  --clear             delete every row of the history\n"
    "  --watch             status: ask again every second until no download is\n"
    "                      active or waiting\n"
    "  --help, -h          print this text\n"
    "\n"
    "exit status:\n"
    "  0  done (also list --all stopped at its page or row limit, links --check\n"
    "     whatever the links' states, and send with addresses already sent)\n"
    "  1  a page could not be fetched, a file could not be written or a link was\n"
    "     not added to aria2\n"
    "  2  bad arguments\n"
    "  130  list --all or harvest stopped by Ctrl+C (what was read so far was\n"
    "       written), status --watch ended by Ctrl+C\n"
    "\n"
    "environment:\n"
    "  VIDORRA_SETTINGS    names the only settings file to read\n"
    "  XDG_CONFIG_HOME     the folder of the user's settings (default ~/.config)\n"
    "  XDG_DATA_HOME       the folder of the user's history (default ~/.local/share)\n"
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
    "                      where the window's aria2 dialog writes aria2's secret\n"
    "  $XDG_DATA_HOME/vidorra/history.sqlite\n"
    "                      the history of links handed to aria2 (setting\n"
    "                      HistoryFile; beside the program when it is portable); a\n"
    "                      file of your own, mode 0600. A damaged file is moved\n"
    "                      aside (its name ending in .damaged- and the time) and a\n"
    "                      fresh one started\n";

// The help text and the messages name these bounds.
static_assert(kMaxWalkPages == 9999, "--max-pages and its messages name the bound of WalkMaxPages");
static_assert(kMaxHarvestJobs == 16, "the help text and --jobs' message name the bound of HarvestJobs");
// The help text writes "100000 rows" as plain text, so changing the walk's row limit stops the
// build until the text is changed too.
static_assert(kWalkMaxRows == 100000, "the help text names the row limit of a walk");

// The message comes first, then a blank line and the full usage text, all on stderr so that stdout
// stays free for a command's output. Every refusal in parseArguments returns this call's result
// directly.
int usageError(const std::string& message) {
  std::cerr << "vidorra-cli: " << message << "\n\n" << kUsage;
  return kBadArguments;
}

namespace {

// A whole number made of digits only (no sign, no blanks), within max.
std::optional<int> parseIndex(const std::string& s, int max) {
  // Allowing no more than four characters keeps v at 9999 or below, so the sum cannot overflow an
  // int. Leading zeros still count toward the four: "0049" gives 49, but "00049" is refused.
  if (s.empty() || s.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  // Every caller passes 9999 here and then checks its own narrower range, so that its message can
  // name that range. "0" gets through this function as 0 and is refused by the caller's check of
  // *n < 1.
  if (v > max) return std::nullopt;
  return v;
}

// One option: its name, whether a value follows it, and what it does with
// that value (an error text, or empty when it is fine).
struct OptionSpec {
  // Matched against an argument by exact text. There is no "--name=value" form, so "--route=2" is
  // an unknown argument.
  const char* name;
  // When true, the next argv entry is used as the value, whatever it is. "--url --json" therefore
  // sets the URL to "--json".
  bool takesValue;
  // Returns an empty string on success; any other text is the reason passed to usageError.
  std::string (*apply)(Arguments& a, const std::string& value);
};

// Only an empty value is refused, and `what` becomes the message. Any other text, spaces included,
// is stored as it is, and a repeated option overwrites the earlier value.
std::string setText(std::optional<std::string>& field, const std::string& value, const char* what) {
  if (value.empty()) return std::string(what);
  field = value;
  return {};
}

const std::vector<OptionSpec>& optionSpecs() {
  // Built once, at the first call. parseArguments scans the whole list without stopping at a
  // match, so if a name appeared twice, the later entry would be the one used.
  static const std::vector<OptionSpec> specs = {
      {"--json", false,
       [](Arguments& a, const std::string&) {
         a.json = true;
         return std::string();
       }},
      {"--category", true,
       [](Arguments& a, const std::string& v) {
         // "050" parses to 50 and falls outside 1 to 49. The message repeats the user's text
         // exactly as typed.
         const auto n = parseIndex(v, 9999);
         if (!n || *n < 1 || *n > 49) return "unknown category index '" + v + "' (1 to 49)";
         a.category = *n;
         return std::string();
       }},
      {"--url", true,
       [](Arguments& a, const std::string& v) {
         // Only an address made entirely of spaces is refused. Any other value is stored
         // untrimmed, leading and trailing spaces included.
         if (v.find_first_not_of(' ') == std::string::npos) return std::string("--url needs an address");
         a.url = v;
         return std::string();
       }},
      {"--route", true,
       [](Arguments& a, const std::string& v) {
         const auto n = parseIndex(v, 9999);
         if (!n || *n < 1 || *n > 3) return "unknown route '" + v + "' (1, 2 or 3)";
         a.route = *n;
         // Lets later code tell an explicit "--route 1" apart from the default route that applies
         // when no --route is given.
         a.routeGiven = true;
         return std::string();
       }},
      {"--all", false,
       [](Arguments& a, const std::string&) {
         a.all = true;
         return std::string();
       }},
      {"--max-pages", true,
       [](Arguments& a, const std::string& v) {
         const auto n = parseIndex(v, 9999);
         if (!n || *n < 1) return "--max-pages needs a whole number from 1 to 9999, not '" + v + "'";
         a.maxPages = *n;
         return std::string();
       }},
      {"--format", true,
       [](Arguments& a, const std::string& v) {
         // The name is checked here, so a bad format is refused before any page is fetched, but
         // the original text is what gets stored. --json and --check are compared against this
         // stored text further down.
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
      {"--insecure-rpc", false,
       [](Arguments& a, const std::string&) {
         a.insecureRpc = true;
         return std::string();
       }},
      {"--check", false,
       [](Arguments& a, const std::string&) {
         a.check = true;
         return std::string();
       }},
      {"--again", false,
       [](Arguments& a, const std::string&) {
         a.again = true;
         return std::string();
       }},
      {"--clear", false,
       [](Arguments& a, const std::string&) {
         a.clear = true;
         return std::string();
       }},
      {"--watch", false,
       [](Arguments& a, const std::string&) {
         a.watch = true;
         return std::string();
       }},
      {"--jobs", true,
       [](Arguments& a, const std::string& v) {
         const auto n = parseIndex(v, 9999);
         // The message writes 16 as literal text; the static_assert on kMaxHarvestJobs keeps the
         // number and the bound in step.
         if (!n || *n < 1 || *n > kMaxHarvestJobs) return "--jobs needs a whole number from 1 to 16, not '" + v + "'";
         a.jobs = *n;
         return std::string();
       }},
      {"--send", false,
       [](Arguments& a, const std::string&) {
         a.send = true;
         return std::string();
       }},
  };
  return specs;
}

// The options each command takes. A new command or option is one line here
// (and one in optionSpecs).
struct CommandSpec {
  const char* name;
  // Options this command accepts, compared by exact name. takesOnly reads the same list to build
  // its message, so the list's order is the order the message gives.
  std::vector<std::string> options;
  // Checked only after every argument has been read, so "--url" may appear anywhere on the line.
  bool needsUrl;
};

const std::vector<CommandSpec>& commandSpecs() {
  // The entry's position in this list has no effect, because the command name is compared against
  // every entry.
  static const std::vector<CommandSpec> specs = {
      {"categories", {"--json"}, false},
      {"list", {"--category", "--url", "--route", "--all", "--max-pages", "--json"}, false},
      {"detail", {"--url", "--json"}, true},
      {"links", {"--url", "--format", "--output", "--json", "--check"}, true},
      {"send", {"--url", "--aria2", "--secret-file", "--dir", "--insecure-rpc", "--again"}, true},
      {"history", {"--json", "--clear"}, false},
      {"status", {"--aria2", "--secret-file", "--json", "--watch"}, false},
      // The manual page's check reads a command's name and the brace after it
      // from one line.
      // clang-format off
      {"harvest", {"--category", "--url", "--route", "--all", "--max-pages", "--jobs", "--format", "--output", "--check", "--send", "--aria2", "--secret-file", "--dir", "--insecure-rpc", "--again"}, false},
      // clang-format on
  };
  return specs;
}

// "takes --url only", "takes --url, --format and --output only".
std::string takesOnly(const CommandSpec& c) {
  // --json is left out of the list and only mentioned when nothing else remains. For links, the
  // options --url, --format, --output and --check give "links takes --url, --format, --output and
  // --check only". For categories the message is "categories takes no options but --json".
  std::vector<std::string> shown;
  for (const std::string& o : c.options)
    if (o != "--json") shown.push_back(o);
  if (shown.empty()) return c.name + std::string(" takes no options but --json");
  std::string list;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Items are joined with ", " except before the last, which gets " and ". With two items the
    // result is "--json and --clear" style; with one item there is no separator at all.
    if (i > 0) list += i + 1 == shown.size() ? " and " : ", ";
    list += shown[i];
  }
  return c.name + std::string(" takes ") + list + " only";
}

}  // namespace

// Returns kOk with `a` filled, or kBadArguments after printing the first problem found. First the
// arguments are checked one by one, left to right; only then come the rules that need the whole
// line. Because of this order, an unknown option later on the line is reported before a missing
// --url.
int parseArguments(int argc, char** argv, Arguments& a) {
  if (argc < 2) return usageError("no command given");
  a.command = argv[1];
  const CommandSpec* command = nullptr;
  for (const CommandSpec& c : commandSpecs())
    if (a.command == c.name) command = &c;
  if (!command) return usageError("unknown command '" + a.command + "'");
  for (int i = 2; i < argc; ++i) {
    const std::string opt = argv[i];
    // Tested before the option look-up, so that a secret typed on the command line gets this
    // explanation instead of "unknown argument". "--secret-file" does not match either form and
    // passes on.
    if (opt == "--secret" || opt.rfind("--secret=", 0) == 0)
      return usageError("the secret is read only from a file (--secret-file FILE), never from the command line");
    const OptionSpec* option = nullptr;
    for (const OptionSpec& o : optionSpecs())
      if (opt == o.name) option = &o;
    if (!option) return usageError("unknown argument '" + opt + "'");
    // The option is known but is not one this command takes. The message lists what the command
    // does take, not what was wrong.
    if (std::find(command->options.begin(), command->options.end(), opt) == command->options.end())
      return usageError(takesOnly(*command));
    std::string value;
    if (option->takesValue) {
      // The commonest value options get messages that say what value is needed. Any other option
      // falls back to the generic "needs a value".
      if (i + 1 >= argc) {
        if (opt == "--category") return usageError("--category needs a category index");
        if (opt == "--url") return usageError("--url needs an address");
        if (opt == "--route") return usageError("--route needs 1, 2 or 3");
        if (opt == "--max-pages") return usageError("--max-pages needs a whole number from 1 to 9999");
        return usageError(opt + " needs a value");
      }
      // Using the value as the next argument here means the loop's own increment then moves past
      // it, so the value is never read again as an option.
      value = argv[++i];
    }
    // A repeated option is applied again, so its last value wins: "--route 2 --route 3" leaves
    // route 3.
    if (const std::string problem = option->apply(a, value); !problem.empty()) return usageError(problem);
  }
  // Exactly one source is needed. A category and a URL together are refused, and so is neither.
  if (a.command == "list" || a.command == "harvest") {
    if (a.category && a.url) return usageError(a.command + " takes --category or --url, not both");
    if (!a.category && !a.url) return usageError(a.command + " needs --category N or --url URL");
  }
  // For the send command these options apply directly, but in harvest they only shape a send, so
  // without --send they are refused.
  if (a.command == "harvest" && !a.send && (a.aria2 || a.secretFile || a.dir || a.insecureRpc || a.again))
    return usageError("--aria2, --secret-file, --dir, --insecure-rpc and --again go with --send");
  if (a.check && a.send) return usageError("--check prints the links' states; it does not go with --send");
  if (a.send && (a.format || a.output))
    return usageError("--send prints aria2's answers; it takes no --format or --output");
  // a.maxPages is set only by --max-pages, so the WalkMaxPages setting does not trigger this
  // check.
  if (a.maxPages && !a.all) return usageError("--max-pages goes with --all");
  // Uses needsUrl from the command's spec; commands such as list and harvest, which may run from
  // --category instead, leave it false.
  if (command->needsUrl && !a.url) return usageError(a.command + " needs --url URL");
  // --json agrees only with a --format of json. "--json --format aria2" is refused, while --json
  // on its own leaves a.format unset.
  if (a.json && a.format && *a.format != "json") return usageError("--json and --format " + *a.format + " disagree");
  if (a.check && a.format && *a.format == "aria2") return usageError("--check goes with --format text or json");
  // Reached only by history, the one command that takes both options.
  if (a.clear && a.json) return usageError("history --clear prints nothing to give as JSON");
  return kOk;
}

}  // namespace vidorra::cli
