// The demo sites for end-to-end tests and benchmarks: vidorra-demo-sites on
// free loopback ports, with the settings file it writes read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "web/config/settings.h"

namespace vidorra::test {

// Starts vidorra-demo-sites on free ports with a settings file pointing at
// it; stops it (SIGTERM, then waits) when destroyed.
class DemoSites {
 public:
  // `extraArgs` follow the port and settings options (--seed N, say).
  explicit DemoSites(const std::string& program, const std::vector<std::string>& extraArgs = {});
  ~DemoSites();
  DemoSites(const DemoSites&) = delete;
  DemoSites& operator=(const DemoSites&) = delete;

  // The addresses arrive only from sites that started and listen.
  bool running() const { return !catalogueBase.empty(); }
  // Stops the sites now: their exit status (0 when they stopped cleanly).
  int stop();

  std::string error;          // why it did not start
  std::string catalogueBase;  // "http://127.0.0.1:PORT"
  std::string memberBase;
  std::string serviceBase;
  std::string settingsPath;                   // settings file written by the sites (HistoryFile set into `directory`)
  std::string directory;                      // temporary directory holding it
  Settings settings;                          // that file, read
  std::vector<std::string> settingsProblems;  // what reading it reported

 private:
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace vidorra::test
