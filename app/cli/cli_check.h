// vidorra-cli's link checks and send history: `links --check`, the
// history that `send` consults and fills, and the `history` command.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/cli/cli_args.h"
#include "app/links/history.h"
#include "app/links/link_check.h"
#include "app/links/link_export.h"

namespace vidorra::cli {

// The links checked (setting HarvestJobs at a time), as text or JSON.
std::string checkedLinksText(const Arguments& a, const std::vector<links::ExportLink>& found);

// Names on stderr how many links a check left unchecked because its time
// ran out (nothing when none).
void reportUncheckedForTime(const std::vector<links::LinkCheck>& checks);

// The user's history, opened for a send or the history command; null
// (after a message on stderr) when it cannot be used. A damaged file's
// notice is printed here, once.
std::unique_ptr<links::History> openHistory();

int runHistory(const Arguments& a);

}  // namespace vidorra::cli
