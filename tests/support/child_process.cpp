#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <thread>

extern char** environ;

namespace vidorra::test {
namespace {

using Clock = std::chrono::steady_clock;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Sends the stream `target` (1 or 2) where `how` says; `readEnd` gets the
// pipe's reading side when it is captured. False when no pipe can be made.
bool route(posix_spawn_file_actions_t& actions, int target, Output how, int& readEnd, int& writeEnd) {
  switch (how) {
    case Output::Inherit: return true;
    case Output::Discard: posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0); return true;
    case Output::Capture: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return false;
      readEnd = fds[0];
      writeEnd = fds[1];
      posix_spawn_file_actions_adddup2(&actions, writeEnd, target);
      return true;
    }
  }
  return false;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, Output out, Output err) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
  }
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  // A program started by a test joins no session bus unless the test names
  // one: copies of the program started by tests running side by side would
  // otherwise find each other there and hand over to one another.
  if (!env.count("DBUS_SESSION_BUS_ADDRESS")) {
    envText.erase(std::remove_if(envText.begin(), envText.end(),
                                 [](const std::string& e) { return e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0; }),
                  envText.end());
    envText.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
  }
  std::vector<char*> envp;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argText) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int outWrite = -1, errWrite = -1;
  if (route(actions, 1, out, outFd_, outWrite) && route(actions, 2, err, errFd_, errWrite)) {
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  closeFd(outWrite);
  closeFd(errWrite);
  if (pid_ <= 0) {
    closeFd(outFd_);
    closeFd(errFd_);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  closeFd(outFd_);
  closeFd(errFd_);
}

bool ChildProcess::reap(bool block) {
  if (pid_ <= 0 || ended_) return ended_;
  pid_t done;
  while ((done = ::waitpid(pid_, &status_, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  ended_ = done == pid_;
  return ended_;
}

bool ChildProcess::running() { return pid_ > 0 && !reap(false); }

bool ChildProcess::signal(int sig) const { return pid_ > 0 && !ended_ && ::kill(pid_, sig) == 0; }

bool ChildProcess::catches(int sig) const {
  if (pid_ <= 0 || ended_) return false;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (sig - 1)) & 1u;
  }
  return false;
}

void ChildProcess::collect(int waitMs) {
  pollfd p[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) {
    // Nothing to read: a short nap, so that an end is seen within half a
    // millisecond (the exit figure is timed this way).
    if (waitMs > 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
    return;
  }
  if (::poll(p, 2, waitMs) <= 0) return;
  for (int i = 0; i < 2; ++i) {
    if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closeFd(i == 0 ? outFd_ : errFd_);
      continue;
    }
    (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
  }
}

bool ChildProcess::readLine(std::string& line, std::chrono::milliseconds limit) {
  line.clear();
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const std::size_t nl = out_.find('\n', lineStart_);
    if (nl != std::string::npos) {
      line = out_.substr(lineStart_, nl - lineStart_);
      lineStart_ = nl + 1;
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (outFd_ < 0 || left <= 0) return false;
    collect(static_cast<int>(std::min<long long>(left, 200)));
  }
}

bool ChildProcess::waitFor(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return false;
  const auto deadline = Clock::now() + limit;
  // Reads while it waits: a child blocked on a full pipe never ends.
  while (!reap(false)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    collect(static_cast<int>(std::min<long long>(left, 5)));
  }
  // What it wrote just before its end; a stream some other process still
  // holds open (a child of its own) is not waited for.
  for (int i = 0; i < 64 && (outFd_ >= 0 || errFd_ >= 0); ++i) {
    const std::size_t before = out_.size() + err_.size();
    collect(0);
    if (out_.size() + err_.size() == before) break;
  }
  return true;
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return -1;
  if (!ended_) {
    ::kill(pid_, SIGTERM);
    if (!waitFor(grace)) {
      ::kill(pid_, SIGKILL);
      reap(true);
    }
  }
  return exitStatus();
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutSeconds,
                     const std::function<void(pid_t)>& started) {
  RunResult r;
  ChildProcess child(program, args, env);
  if (!child.started()) return r;
  if (started) started(child.pid());
  if (!child.waitFor(std::chrono::seconds(timeoutSeconds))) {
    child.signal(SIGKILL);
    child.waitFor(std::chrono::seconds(10));
  }
  r.status = child.exitStatus();
  r.out = child.out();
  r.err = child.err();
  return r;
}

}  // namespace vidorra::test
