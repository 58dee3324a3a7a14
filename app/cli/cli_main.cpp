// vidorra-cli: the tutorial catalogue from the command line.
//
// Reads the program's settings file, fetches catalogue pages with the same
// HTTP exchange and parses them with the same functions as the window, and
// prints UTF-8 text or one JSON document; hands an entry's links to aria2.
// It has no window and no event loop, so it waits for its fetch plainly and
// links no window toolkit: a command loads only the libraries it uses.
// Exit codes: 0 success (a walk over every page stopped at its page or row
// limit too), 1 a page could not be fetched (or a file could not be
// written, or a link was not added to aria2), 2 bad arguments, 130 a walk
// over every page stopped by Ctrl+C.
//
// The command line and its help text: cli_args.*; the commands:
// cli_commands.*.
#include <iostream>
#include <string>

#include "app/cli/cli_args.h"
#include "app/cli/cli_check.h"
#include "app/cli/cli_commands.h"
#include "app/cli/harvest.h"
#include "web/config/settings.h"
#include "web/http/exchange.h"

int main(int argc, char** argv) {
  using namespace vidorra;
  using namespace vidorra::cli;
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
  if (a.command == "history") return runHistory(a);
  if (a.command == "status") return runStatus(a);
  if (a.command == "harvest") return runHarvest(a);
  return runDetail(a);
}
