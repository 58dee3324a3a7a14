// The whole program run against sites that never answer: a copy of the
// program directory (the program finds its libraries and files beside
// itself) with automatic sign-in on, a member site whose sign-in never
// answers and a service site whose announcement never arrives. Used to
// measure how soon the program ends once its window is closed.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vidorra::test {

class ChildProcess;
class RawHttpServer;

class StalledProgram {
 public:
  // programDir: the built program directory (Vidorra, Ostrel.so, ...).
  explicit StalledProgram(const std::string& programDir);
  ~StalledProgram();
  StalledProgram(const StalledProgram&) = delete;
  StalledProgram& operator=(const StalledProgram&) = delete;

  // Starts the program and waits until the automatic sign-in and the
  // announcement both wait on their servers. False when that did not happen.
  bool startAndWait(std::chrono::seconds limit);
  // Asks the program to close its window (SIGTERM, as the window manager's
  // close does for the program) and waits for its end: the time from the
  // request to the end, or nothing when it did not end within `limit` (it
  // is then killed). exitStatus() tells how it ended.
  std::optional<std::chrono::steady_clock::duration> closeAndTime(std::chrono::seconds limit);
  int exitStatus() const;

 private:
  std::string dir_;
  std::unique_ptr<RawHttpServer> member_;
  std::unique_ptr<RawHttpServer> service_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace vidorra::test
