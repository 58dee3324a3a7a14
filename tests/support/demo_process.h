// Child processes for end-to-end tests: the demo sites on free loopback
// ports, and one-off runs of a program with its output captured.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vidorra::test {

// Starts vidorra-demo-sites on free ports with a settings file pointing at
// it; stops it (SIGTERM, then waits) when destroyed.
class DemoSites {
 public:
  explicit DemoSites(const std::string& program);
  ~DemoSites();
  DemoSites(const DemoSites&) = delete;
  DemoSites& operator=(const DemoSites&) = delete;

  bool running() const { return pid_ > 0 && !catalogueBase.empty(); }
  std::string error;            // why it did not start
  std::string catalogueBase;    // "http://127.0.0.1:PORT"
  std::string memberBase;
  std::string serviceBase;
  std::string settingsPath;     // settings file written by the sites
  std::string directory;        // temporary directory holding it

 private:
  pid_t pid_ = -1;
};

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not end normally
  std::string out;
  std::string err;
};

// Runs a program with the arguments and extra environment variables and
// waits for it (at most timeoutSeconds, then it is killed).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}, int timeoutSeconds = 60);

// The same; `started` is called with the child's process id once it runs
// (to signal it, for instance), on this thread, before the output is read.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutSeconds,
                     const std::function<void(pid_t)>& started);

}  // namespace vidorra::test
