// The program as a whole process: it starts, reports a missing settings
// file in one line, and closes cleanly (exit 0, after its shutdown
// routine) when asked to terminate.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/stalled_program.h"

extern char** environ;

namespace {

// True once the process catches SIGTERM, i.e. its handler is installed.
bool catchesSigterm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (SIGTERM - 1)) & 1u;
    }
  }
  return false;
}

}  // namespace

TEST(Program, StartsAndClosesCleanlyOnTerminate) {
  const std::string errPath = "/tmp/vidorra_program_test_" + std::to_string(::getpid()) + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("VIDORRA_SETTINGS=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(v);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("VIDORRA_SETTINGS=/nonexistent/vidorra-settings.ini");
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  std::string program = VIDORRA_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!catchesSigterm(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(catchesSigterm(pid));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it reach its message loop
  ASSERT_EQ(::kill(pid, SIGTERM), 0);

  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
  ASSERT_EQ(done, pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream err(errPath);
  std::stringstream ss;
  ss << err.rdbuf();
  ::unlink(errPath.c_str());
  EXPECT_NE(ss.str().find("vidorra: settings file /nonexistent/vidorra-settings.ini cannot be read (No such file or directory); using built-in defaults\n"),
            std::string::npos)
      << ss.str();
}

// Closed while a background task (the automatic sign-in) and a load (the
// announcement) wait on servers that never answer, the program ends at
// once, not when their time limits pass.
TEST(Program, EndsAtOnceWhenClosedWhileLoadsWaitOnStalledServers) {
  vidorra::test::StalledProgram program(VIDORRA_PROGRAM_DIR);
  ASSERT_TRUE(program.startAndWait(std::chrono::seconds(60)));
  const auto took = program.closeAndTime(std::chrono::seconds(30));
  ASSERT_TRUE(took.has_value()) << "still running 30 s after the close";
  EXPECT_LT(*took, std::chrono::seconds(5));
  EXPECT_EQ(program.exitStatus(), 0);
}
