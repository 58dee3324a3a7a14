// vidorra-cli harvest: the download links of every entry of a category's
// list page (or of every page), a few entry pages fetched at a time from
// one thread through the fetch core, written in list order.
#pragma once

#include "app/cli/cli_args.h"

namespace vidorra::cli {

int runHarvest(const Arguments& a);

}  // namespace vidorra::cli
