// vidorra-cli's command line: the help text (the manual page is made from
// it), the exit statuses, and the parsing of the arguments into Arguments.
// No network, no settings: a command line that parses is all it checks.
#pragma once

#include <optional>
#include <string>

namespace vidorra::cli {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFetchFailed = 1;
constexpr int kFailed = 1;  // a file not written, a link not added
constexpr int kBadArguments = 2;
constexpr int kInterrupted = 130;  // as a shell reports a program ended by SIGINT

// The text --help prints.
extern const char* const kUsage;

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
  bool check = false;  // links: probe each link
  bool again = false;  // send: also the addresses sent before
  bool clear = false;  // history: delete every row
  bool watch = false;  // status: refresh until no download is under way
  std::optional<int> jobs;
  bool send = false;
};

// Prints "vidorra-cli: " + message and the help text on stderr; returns
// kBadArguments.
int usageError(const std::string& message);

// Parses argv into a; returns kOk when the arguments are fine, else the
// exit status after printing the reason.
int parseArguments(int argc, char** argv, Arguments& a);

}  // namespace vidorra::cli
