// Runs the demo sites (vidorra-demo-sites) as a child process on free
// loopback ports for the length of a test suite, with a settings file that
// points at them.
#pragma once

#include <sys/types.h>

#include <string>

#include "web/config/settings.h"

namespace vidorra::test {

class DemoSitesProcess {
 public:
  // Starts the program at `program` and waits until it serves. ok() tells
  // whether that worked.
  explicit DemoSitesProcess(const std::string& program);
  ~DemoSitesProcess();  // SIGTERM, then waits for the process
  DemoSitesProcess(const DemoSitesProcess&) = delete;
  DemoSitesProcess& operator=(const DemoSitesProcess&) = delete;

  bool ok() const { return ok_; }
  // The settings file it wrote, loaded.
  const Settings& settings() const { return settings_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
  std::string settingsPath_;
  Settings settings_;
};

}  // namespace vidorra::test
