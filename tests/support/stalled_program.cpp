#include "tests/support/stalled_program.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/raw_http_server.h"

namespace vidorra::test {
namespace fs = std::filesystem;

namespace {

// An answer with no bytes and stall set: the request is recorded, nothing is sent, and the
// connection stays open until the client or stop() ends it.
CannedResponse silent() {
  CannedResponse r;
  r.stall = true;
  return r;
}

// Matches " target HTTP/" in the request line, so "GET /x HTTP/1.1" counts for "/x" but not for
// "/x/y".
std::size_t requestsFor(const RawHttpServer& server, const std::string& target) {
  std::size_t n = 0;
  for (const std::string& r : server.requests())
    if (r.find(" " + target + " HTTP/") != std::string::npos) ++n;
  return n;
}

}  // namespace

StalledProgram::StalledProgram(const std::string& givenDir)
    : member_(std::make_unique<RawHttpServer>("127.0.0.2")), service_(std::make_unique<RawHttpServer>("127.0.0.3")) {
  char tmpl[] = "/tmp/vidorra-stalled-XXXXXX";
  dir_ = ::mkdtemp(tmpl) ? tmpl : "/tmp";
  const fs::path programDir = fs::absolute(givenDir);
  // A copy of the program: it takes the folder it runs from as its own.
  fs::copy_file(fs::path(programDir) / "Vidorra", fs::path(dir_) / "Vidorra");
  fs::copy_file(fs::path(programDir) / "Data.dll", fs::path(dir_) / "Data.dll");
  std::ofstream(dir_ + "/portable");  // everything beside the program
  for (const char* lib : {"Ostrel.so", "purview.so", "libvidorra_net.so"})
    fs::create_symlink(fs::path(programDir) / lib, fs::path(dir_) / lib);
  // Remembered password and automatic sign-in are both on, so the program starts signing in by
  // itself.
  std::ofstream(dir_ + "/configure.ini") << "[Data]\r\nRememberPassword=1\r\nAutomaticSignin=1\r\n";
  std::ofstream(dir_ + "/settings.ini") << "[Settings]\nMemberSiteBase=" << member_->url("")
                                        << "\nServiceSiteBase=" << service_->url("") << "\n";
  member_->otherwise(silent());
  // The only target either server answers: the service's configure page gets a minimal body, and
  // every other request stalls.
  service_->on("/qelmar/peiz/configure.html", respond("[Config]\r\n"));
  service_->otherwise(silent());
}

StalledProgram::~StalledProgram() {
  process_.reset();  // killed when it still runs
  member_->stop();
  service_->stop();
  fs::remove_all(dir_);
}

bool StalledProgram::startAndWait(std::chrono::seconds limit) {
  // Its notes on stderr (settings left at their defaults) are not wanted here.
  process_ =
      std::make_unique<ChildProcess>(dir_ + "/Vidorra", std::vector<std::string>{},
                                     std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "offscreen"},
                                                                        {"VIDORRA_SETTINGS", dir_ + "/settings.ini"}},
                                     Output::Discard, Output::Discard);
  if (!process_->started()) return false;
  // Polls every 5 ms until both requests have been seen or the limit passes.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (requestsFor(*member_, "/home/index.php?r=member/index/login") > 0 &&
        requestsFor(*service_, "/qelmar/sg/index.html") > 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::optional<std::chrono::steady_clock::duration> StalledProgram::closeAndTime(std::chrono::seconds limit) {
  // Gives nothing when no child was started, it failed to start, or it has already ended.
  if (!process_ || !process_->running()) return std::nullopt;
  // The time is taken before the signal, so the result also covers the signal's delivery.
  const auto asked = std::chrono::steady_clock::now();
  process_->signal(SIGTERM);
  if (!process_->waitFor(limit)) return std::nullopt;
  return std::chrono::steady_clock::now() - asked;
}

// -1 when no child was ever made.
int StalledProgram::exitStatus() const { return process_ ? process_->exitStatus() : -1; }

}  // namespace vidorra::test
