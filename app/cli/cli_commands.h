// vidorra-cli's commands: each fetches catalogue pages with the window's
// settings, HTTP exchange and parsing (no window, no event loop: it waits
// for its fetch plainly), prints UTF-8 text or one JSON document, or hands
// an entry's links to aria2; each returns the program's exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli_args.h"
#include "app/links/aria2_client.h"
#include "app/links/link_export.h"

namespace vidorra::cli {

// The folder the running program lies in (its settings live there).
std::string programDirectory();

int runCategories(const Arguments& a);
int runList(const Arguments& a);
int runDetail(const Arguments& a);
int runLinks(const Arguments& a);
int runSend(const Arguments& a);

// aria2's address, folder and secret for a send (the options, else the
// settings); nullopt after the usage error, with the exit status in
// `status`, when one of them cannot be used.
std::optional<aria2::SendOptions> aria2SendOptions(const Arguments& a, int& status);
// Hands the links to aria2, printing GID<TAB>address or
// -<TAB>address<TAB>reason for each; kOk when every one was added.
int sendToAria2(const std::vector<links::ExportLink>& found, const aria2::SendOptions& options);

}  // namespace vidorra::cli
