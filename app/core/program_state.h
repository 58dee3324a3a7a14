// Program-wide state: one copy of each, created empty at start-up,
// overwritten by the handlers, released by the shutdown routine.
#pragma once

#include <string>
#include <vector>

namespace vidorra {

struct ProgramState {
  std::string version;                         // program version shown in the status bar
  std::vector<std::string> downloadLinks;      // addresses of the current entry's links
  std::vector<std::string> downloadLinkNames;  // their names in the page, aligned with downloadLinks
  std::vector<std::string> downloadLinkPages;  // the entry page of each (full, exported form): aria2's referer
  std::string prevPageLink;                    // site-relative address of the previous list page
  std::string nextPageLink;                    // site-relative address of the next list page
  std::string pageCounterText;                 // last page counter shown ("i/n")
  std::string detailPageText;                  // last detail page fetched (GBK)
  std::string remoteConfigText;                // body of the service site's configuration page
  std::string pluginListAddress;               // address of the plug-in list page
  std::string settingsFilePath;                // path of configure.ini
};

ProgramState& programState();

// Empties every text and array and gives their memory back.
void releaseProgramState();

}  // namespace vidorra
