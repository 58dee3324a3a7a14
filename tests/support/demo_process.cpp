#include "tests/support/demo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace vidorra::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  int fd[2] = {-1, -1};
  bool open() { return pipe2(fd, O_CLOEXEC) == 0; }
  void closeRead() {
    if (fd[0] >= 0) close(fd[0]);
    fd[0] = -1;
  }
  void closeWrite() {
    if (fd[1] >= 0) close(fd[1]);
    fd[1] = -1;
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
};

// Spawns program with stdout (and stderr when errPipe) going to the pipes.
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, Pipe& outPipe, Pipe* errPipe) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!env.count(name)) envText.push_back(entry);
  }
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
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
  posix_spawn_file_actions_adddup2(&actions, outPipe.fd[1], 1);
  if (errPipe) posix_spawn_file_actions_adddup2(&actions, errPipe->fd[1], 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  outPipe.closeWrite();
  if (errPipe) errPipe->closeWrite();
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

DemoSites::DemoSites(const std::string& program) {
  char dir[] = "/tmp/vidorra-demo-XXXXXX";
  if (!mkdtemp(dir)) {
    error = "cannot make a temporary directory";
    return;
  }
  directory = dir;
  settingsPath = directory + "/settings.ini";
  Pipe out;
  if (!out.open()) {
    error = "cannot open a pipe";
    return;
  }
  pid_ = spawn(program, {"--port-base", "0", "--settings-out", settingsPath}, {}, out, nullptr);
  if (pid_ <= 0) {
    error = "cannot start " + program;
    return;
  }
  // The three base addresses arrive one a line once the sites listen.
  std::string text;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  std::vector<std::string> lines;
  while (lines.size() < 3 && Clock::now() < deadline) {
    pollfd p{out.fd[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    const ssize_t n = read(out.fd[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = text.find('\n')) != std::string::npos) {
      lines.push_back(text.substr(0, nl));
      text.erase(0, nl + 1);
    }
  }
  if (lines.size() < 3) {
    error = "the demo sites did not report their addresses";
    return;
  }
  catalogueBase = lines[0];
  memberBase = lines[1];
  serviceBase = lines[2];
}

DemoSites::~DemoSites() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitFor(pid_);
  }
  if (!directory.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
  }
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutSeconds) {
  return runProgram(program, args, env, timeoutSeconds, {});
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutSeconds,
                     const std::function<void(pid_t)>& started) {
  RunResult r;
  Pipe out, err;
  if (!out.open() || !err.open()) return r;
  const pid_t pid = spawn(program, args, env, out, &err);
  if (pid <= 0) return r;
  if (started) started(pid);
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  while ((outOpen || errOpen) && Clock::now() < deadline) {
    pollfd p[2] = {{outOpen ? out.fd[0] : -1, POLLIN, 0}, {errOpen ? err.fd[0] : -1, POLLIN, 0}};
    if (poll(p, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
        continue;
      }
      (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
    }
  }
  if (outOpen || errOpen) kill(pid, SIGKILL);
  r.status = waitFor(pid);
  return r;
}

}  // namespace vidorra::test
