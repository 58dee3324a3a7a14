// vidorra-cli's commands: each fetches catalogue pages with the window's
// settings, HTTP exchange and parsing (no window, no event loop: it waits
// for its fetch plainly), prints UTF-8 text or one JSON document, or hands
// an entry's links to aria2; each returns the program's exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue/walk.h"
#include "app/cli/cli_args.h"
#include "app/links/aria2_client.h"
#include "app/links/link_export.h"

namespace vidorra::cli {

// The folder the running program lies in (its settings live there).
std::string programDirectory();

// GBK text of the system to UTF-8 for printing.
std::string out(std::string_view gbk);
// Outside text inside a message (aria2's messages, addresses): every
// control written visibly, a long text cut (at a character's start) after
// 300 bytes.
std::string printable(std::string_view utf8);
// Says on stderr that a walk stopped at its page or row limit, and how to
// raise the page limit; nothing when it did not.
void reportWalkLimit(const ListWalk& walk);
// The full address of the entry page at a --url (one beginning with / is
// on the catalogue site; "http://" in front of one without a scheme), in
// the exported form: what aria2 gets as a download's referer and the
// history keeps.
std::string entryAddress(const std::string& utf8Url);

int runCategories(const Arguments& a);
int runList(const Arguments& a);
int runDetail(const Arguments& a);
int runLinks(const Arguments& a);
int runSend(const Arguments& a);
int runStatus(const Arguments& a);

// aria2's address, folder and secret for a send (the options, else the
// settings); nullopt after the usage error, with the exit status in
// `status`, when one of them cannot be used.
std::optional<aria2::SendOptions> aria2SendOptions(const Arguments& a, int& status);
// The entry page a link was found on (its full address and title), as the
// history keeps it.
struct LinkOrigin {
  std::string entryAddress;
  std::string title;
};
// Hands the links to aria2, printing GID<TAB>address or
// -<TAB>address<TAB>reason for each; an address the history says was sent
// to the same aria2 before is skipped (-<TAB>address<TAB>already sent)
// unless `again`, and each address added goes into the history with its
// origin (`originOf`, when given). kOk when every link sent was added.
int sendToAria2(std::vector<links::ExportLink> found, const aria2::SendOptions& options, bool again = false,
                const std::function<LinkOrigin(const std::string& real)>& originOf = {});

}  // namespace vidorra::cli
