// vidorra-cli's commands: each fetches catalogue pages with the window's
// settings, HTTP exchange and parsing (no window, no event loop: it waits
// for its fetch plainly), prints UTF-8 text or one JSON document, or hands
// an entry's links to aria2; each returns the program's exit status.
#pragma once

#include <string>

#include "app/cli/cli_args.h"

namespace vidorra::cli {

// The folder the running program lies in (its settings live there).
std::string programDirectory();

int runCategories(const Arguments& a);
int runList(const Arguments& a);
int runDetail(const Arguments& a);
int runLinks(const Arguments& a);
int runSend(const Arguments& a);

}  // namespace vidorra::cli
