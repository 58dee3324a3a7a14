// Other programs started by tests and benchmarks (the program itself, the
// command line, the demo sites, aria2): one way to start a program with
// extra environment variables, read what it prints, signal it and wait for
// its end within a limit.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vidorra::test {

// Where a child's standard output or error goes.
enum class Output {
  Capture,  // into a pipe this side reads (out() / err(), readLine())
  Discard,  // /dev/null
  Inherit,  // wherever this process writes
};

class ChildProcess {
 public:
  // Starts `program` (looked up on PATH when it holds no slash) with the
  // arguments; `env` sets variables over the inherited environment. Its
  // standard input is /dev/null. started() tells whether it runs.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {}, Output out = Output::Capture,
               Output err = Output::Capture);
  // Kills the program (SIGKILL) when it still runs, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // True until the program has ended (and been reaped here).
  bool running();
  bool signal(int sig) const;
  // True once the program has installed a handler for `sig` (it reads
  // /proc): a program that catches SIGTERM is far enough into its start to
  // close cleanly when asked.
  bool catches(int sig) const;

  // The next line the program writes on its standard output (captured),
  // without the line break; empty with `false` returned when the output
  // ends or `limit` passes first.
  bool readLine(std::string& line, std::chrono::milliseconds limit);
  // Waits at most `limit` for the program's end, collecting what it writes;
  // true when it ended.
  bool waitFor(std::chrono::milliseconds limit);
  // SIGTERM, then at most `grace` for the end, then SIGKILL: the exit status.
  int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

  // The exit status once ended normally; -1 while it runs or when a signal
  // ended it.
  int exitStatus() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  // The signal that ended it, 0 otherwise.
  int endingSignal() const { return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
  // What it wrote so far (captured streams only; readLine() takes lines
  // from out()).
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what the pipes hold, waiting at most `waitMs` for something.
  void collect(int waitMs);
  bool reap(bool block);

  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;  // waitpid's status, once ended_
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  std::size_t lineStart_ = 0;  // first byte of out_ that readLine() has not returned
};

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not end normally
  std::string out;
  std::string err;
};

// Runs a program to its end (at most timeoutSeconds, then it is killed)
// with its output captured. `started` is called with the child's process
// id once it runs (to signal it, for instance), before its output is read.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}, int timeoutSeconds = 60,
                     const std::function<void(pid_t)>& started = {});

}  // namespace vidorra::test
