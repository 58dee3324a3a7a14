#include "tests/support/demo_process.h"

#include <stdlib.h>

#include <filesystem>

#include "web/config/ini.h"

namespace vidorra::test {

DemoSites::DemoSites(const std::string& program, const std::vector<std::string>& extraArgs) {
  char dir[] = "/tmp/vidorra-demo-XXXXXX";
  if (!::mkdtemp(dir)) {
    error = "cannot make a temporary directory";
    return;
  }
  directory = dir;
  settingsPath = directory + "/settings.ini";
  std::vector<std::string> args = {"--port-base", "0", "--settings-out", settingsPath};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  process_ = std::make_unique<ChildProcess>(program, args, std::map<std::string, std::string>{}, Output::Capture,
                                            Output::Inherit);
  if (!process_->started()) {
    error = "cannot start " + program;
    return;
  }
  // The three base addresses arrive one a line once the sites listen.
  std::string lines[3];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (std::string& line : lines) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!process_->readLine(line, left)) {
      error = "the demo sites did not report their addresses";
      return;
    }
  }
  // Links sent in a test are remembered beside its settings, never in the
  // build tree's program directory (where a portable program keeps them).
  std::string why;
  if (!ini::writeKey(settingsPath, "Settings", "HistoryFile", directory + "/history.sqlite", &why)) {
    error = "cannot write HistoryFile into " + settingsPath + ": " + why;
    return;
  }
  settings = loadSettingsFile(settingsPath, &settingsProblems);
  catalogueBase = lines[0];
  memberBase = lines[1];
  serviceBase = lines[2];
}

DemoSites::~DemoSites() {
  stop();
  if (!directory.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
}

int DemoSites::stop() { return process_ ? process_->stop(std::chrono::seconds(20)) : -1; }

}  // namespace vidorra::test
