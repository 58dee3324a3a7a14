#include "tests/support/stalled_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_http_server.h"

extern char** environ;

namespace vidorra::test {
namespace fs = std::filesystem;

namespace {

CannedResponse silent() {
  CannedResponse r;
  r.stall = true;
  return r;
}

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
  std::ofstream(dir_ + "/configure.ini") << "[Data]\r\nRememberPassword=1\r\nAutomaticSignin=1\r\n";
  std::ofstream(dir_ + "/settings.ini") << "[Settings]\nMemberSiteBase=" << member_->url("")
                                        << "\nServiceSiteBase=" << service_->url("") << "\n";
  member_->otherwise(silent());
  service_->on("/qelmar/peiz/configure.html", respond("[Config]\r\n"));
  service_->otherwise(silent());
}

StalledProgram::~StalledProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  member_->stop();
  service_->stop();
  fs::remove_all(dir_);
}

bool StalledProgram::startAndWait(std::chrono::seconds limit) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("VIDORRA_SETTINGS=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(v);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("VIDORRA_SETTINGS=" + dir_ + "/settings.ini");
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = dir_ + "/Vidorra";
  char* argv[] = {program.data(), nullptr};
  // Its notes on stderr (settings left at their defaults) are not wanted here.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &quiet, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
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
  if (pid_ <= 0) return std::nullopt;
  const auto asked = std::chrono::steady_clock::now();
  ::kill(pid_, SIGTERM);
  const auto deadline = asked + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      const auto took = std::chrono::steady_clock::now() - asked;
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return took;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

}  // namespace vidorra::test
