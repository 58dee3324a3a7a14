#include "web/config/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vidorra::paths {
namespace {

std::string settingsOverride() {
  const char* env = std::getenv("VIDORRA_SETTINGS");
  return env && *env ? std::string(env) : std::string();
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  // No home at all: a folder of this user's own under /tmp would be
  // guessable; the root folder is not writable and fails plainly instead.
  return "/";
}

// An XDG base folder: the variable when it holds an absolute path (a
// relative one is ignored, as the XDG base directory rules ask), else the
// default below the home folder.
std::string baseFolder(const char* variable, const char* belowHome) {
  if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
  std::string home = homeFolder();
  if (home.size() > 1 && home.back() == '/') home.pop_back();
  return (home == "/" ? std::string() : home) + "/" + belowHome;
}

std::string inProgramDir(const std::string& programDir, const char* name) { return programDir + "/" + name; }

}  // namespace

bool isPortable(const std::string& programDir) {
  struct stat st {};
  return ::stat(inProgramDir(programDir, kPortableMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> settingsFiles(const std::string& programDir) {
  if (std::string file = settingsOverride(); !file.empty()) return {file};
  if (isPortable(programDir)) return {shippedSettingsFile(programDir)};
  return {shippedSettingsFile(programDir), userConfigFolder() + "/settings.ini"};
}

std::string settingsWriteFile(const std::string& programDir) { return settingsFiles(programDir).back(); }

std::string shippedSettingsFile(const std::string& programDir) { return inProgramDir(programDir, "settings.ini"); }

std::string configureIniFile(const std::string& programDir) {
  return isPortable(programDir) ? inProgramDir(programDir, "configure.ini") : userDataFolder() + "/configure.ini";
}

std::string storeFile(const std::string& programDir) {
  return isPortable(programDir) ? shippedStoreFile(programDir) : userDataFolder() + "/Data.dll";
}

std::string shippedStoreFile(const std::string& programDir) { return inProgramDir(programDir, "Data.dll"); }

std::string userConfigFolder() { return baseFolder("XDG_CONFIG_HOME", ".config") + "/vidorra"; }

std::string userDataFolder() { return baseFolder("XDG_DATA_HOME", ".local/share") + "/vidorra"; }

std::string defaultAria2SecretFile() { return userConfigFolder() + "/aria2.secret"; }

bool makeFolders(const std::string& folder, std::string* why) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      if (why) *why = part + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool makeFolderOf(const std::string& file, std::string* why) {
  const auto slash = file.rfind('/');
  return slash == std::string::npos || slash == 0 || makeFolders(file.substr(0, slash), why);
}

}  // namespace vidorra::paths
