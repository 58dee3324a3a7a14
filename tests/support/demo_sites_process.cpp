/*
 * Starts the demo sites with their standard output on a pipe, counts printed lines until three
 * arrive or thirty seconds pass, then loads the settings file they wrote. Any failure leaves ok_
 * false; the destructor still terminates and reaps a spawned child and deletes the file.
 */
#include "tests/support/demo_sites_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

extern char** environ;

namespace vidorra::test {

DemoSitesProcess::DemoSitesProcess(const std::string& program) {
  // Process id and object address keep the path apart across processes and across objects in one
  // process.
  settingsPath_ = "/tmp/vidorra-demo-settings-" + std::to_string(::getpid()) + "-" +
                  std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".ini";
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args = {program, "--port-base", "0", "--settings-out", settingsPath_};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawn does not search PATH, so `program` must name the file itself.
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(out[0]);
    return;
  }
  // The sites serve once the three base addresses have been printed.
  std::string printed;
  int lines = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (lines < 3 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
  }
  ::close(out[0]);
  if (lines < 3) return;
  std::vector<std::string> problems;
  settings_ = loadSettingsFile(settingsPath_, &problems);
  ok_ = problems.empty();
}

DemoSitesProcess::~DemoSitesProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::remove(settingsPath_.c_str());
}

}  // namespace vidorra::test
