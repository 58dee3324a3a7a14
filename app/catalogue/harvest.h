// Harvesting: the download links of many entries of the catalogue, a few
// entry pages fetched at a time through the fetch core, handed back in
// list order whatever order the pages arrive in. The entries are either
// given (the rows of the window's list) or come from the list pages of a
// walk (vidorra-cli harvest), each list page fetched in turn while the
// entry pages of the rows already listed are under way.
//
// Everything runs on the calling thread (the fetch core's group wait); no
// window, no thread of its own. An entry page is parsed when it arrives
// and only its links are kept until the entries before it are handed on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/catalogue/parse.h"
#include "app/catalogue/walk.h"
#include "app/links/link_export.h"
#include "web/http/fetch.h"

namespace vidorra {

// An entry of the list and, once its page is in, its links or why there
// are none.
struct HarvestEntry {
  std::string title;    // GBK, as on the list row
  std::string address;  // GBK, as on the list row (site-relative)
  bool done = false;
  // Why the page gave no links, as the person reads it (UTF-8,
  // net::outcomeText) and as a machine code (net::outcomeCode); both empty
  // when the page was read. An answer with an HTTP error status fails too.
  std::string failure;
  std::string failureCode;
  std::string url;  // the address fetched
  std::vector<links::ExportLink> found;
};

struct HarvestOptions {
  std::string siteBase;                    // what an entry's address is put behind (catalogueSiteBase)
  int jobs = 4;                            // fetches to one host at once (HarvestJobs)
  std::chrono::milliseconds delay{0};      // between the starts of fetches to one host (HarvestDelayMs)
  ListRoute route = ListRoute::smart;      // how list pages are read
  std::chrono::milliseconds limit{60000};  // each page's time limit
  // Ends every fetch at once; the harvest then stops with what it has.
  // Required; it must outlive run().
  FetchCancel* cancel = nullptr;
  // Waits until the moment given or the cancel, whichever comes first;
  // when not set, a wait in short steps that looks at the cancel.
  std::function<void(std::chrono::steady_clock::time_point)> sleepUntil;
};

class Harvest {
 public:
  // The entries of `rows`, in their order.
  Harvest(HarvestOptions options, std::vector<ListRow> rows);
  // The rows of the walk's pages (the walk's first page only, unless
  // `allPages`). The walk must outlive run().
  Harvest(HarvestOptions options, ListWalk& walk, bool allPages);

  // Each entry whose page is in (read or failed), in list order, as soon
  // as every entry before it is in. After a cancel, the entries complete
  // by then follow, those after an unfinished one too.
  std::function<void(HarvestEntry&)> onEntry;
  // After each list page and each entry page: entries in, entries listed.
  std::function<void(std::size_t finished, std::size_t listed)> onProgress;
  // A list page that could not be fetched, or was answered with an HTTP
  // error status (it ends the walk); `failure` as HarvestEntry::failure.
  std::function<void(const std::string& url, const std::string& failure)> onListPageFailed;

  // Runs the harvest to its end or until the cancel.
  void run();

  std::size_t finished() const { return finished_; }
  std::size_t listed() const { return listed_; }
  bool cancelled() const { return options_.cancel->cancelled(); }

 private:
  HarvestOptions options_;
  ListWalk* walk_ = nullptr;
  bool allPages_ = false;
  std::vector<ListRow> rows_;
  std::size_t finished_ = 0;
  std::size_t listed_ = 0;
};

}  // namespace vidorra
