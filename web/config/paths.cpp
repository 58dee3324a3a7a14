#include "web/config/paths.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "web/config/atomic_file.h"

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

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The owner's private group: the owner's primary group, named like the
// owner, listing nobody else. Nobody but the owner gains from its write bit.
bool isPrivateGroupOf(gid_t gid, uid_t owner) {
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* pwFound = nullptr;
  if (::getpwuid_r(owner, &pw, buffer.data(), buffer.size(), &pwFound) != 0 || !pwFound || pw.pw_gid != gid)
    return false;
  const std::string name = pw.pw_name;
  std::vector<char> groupBuffer(65536);
  group gr{};
  group* grFound = nullptr;
  if (::getgrgid_r(gid, &gr, groupBuffer.data(), groupBuffer.size(), &grFound) != 0 || !grFound || name != gr.gr_name)
    return false;
  for (char** member = gr.gr_mem; member && *member; ++member)
    if (name != *member) return false;
  return true;
}

// Why a file, folder or link with this owner is not trusted: it belongs
// neither to the user running the program nor to root.
std::optional<std::string> ownerProblem(const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  return std::nullopt;
}

// True when `folder` is `above` or lies somewhere below it (both real
// paths).
bool within(const std::string& folder, const std::string& above) {
  if (above == "/") return true;
  return folder.compare(0, above.size(), above) == 0 && (folder.size() == above.size() || folder[above.size()] == '/');
}

// One step on the way to a folder: a folder passed through or a symbolic
// link followed.
struct Step {
  std::string path;  // without symbolic links (a link's own name)
  struct stat st {};
};

struct Way {
  std::vector<Step> steps;  // from "/" down, in the order they are passed
  std::string folder;       // the folder reached, without symbolic links
};

// Every folder and symbolic link the system passes on its way to `folder`,
// resolved as opening a file there resolves it (links followed wherever they
// lead, ".." taken after them). nullopt when the way cannot be walked (a
// part missing or not a folder, no permission, a loop of links): opening
// anything there fails as well.
std::optional<Way> wayTo(const std::string& folder) {
  std::vector<std::string> ahead;  // the parts still to walk, the next one last
  const auto walkAlso = [&](const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < path.size();) {
      std::size_t slash = path.find('/', at);
      if (slash == std::string::npos) slash = path.size();
      if (slash > at) parts.push_back(path.substr(at, slash - at));
      at = slash + 1;
    }
    ahead.insert(ahead.end(), parts.rbegin(), parts.rend());
  };
  if (folder.empty() || folder[0] != '/') {
    std::string cwd(4096, '\0');
    if (!::getcwd(cwd.data(), cwd.size())) return std::nullopt;
    walkAlso(folder);
    walkAlso(cwd.c_str());
  } else {
    walkAlso(folder);
  }
  Way way;
  way.folder = "/";
  Step root{"/"};
  if (::lstat("/", &root.st) != 0) return std::nullopt;
  way.steps.push_back(root);
  int links = 0;
  while (!ahead.empty()) {
    const std::string part = std::move(ahead.back());
    ahead.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      way.folder = files::folderOf(way.folder);
      continue;
    }
    Step step{way.folder == "/" ? "/" + part : way.folder + "/" + part};
    if (::lstat(step.path.c_str(), &step.st) != 0) return std::nullopt;
    way.steps.push_back(step);
    if (S_ISDIR(step.st.st_mode)) {
      way.folder = step.path;
    } else if (S_ISLNK(step.st.st_mode)) {
      if (++links > 40) return std::nullopt;  // as the system gives up (ELOOP)
      std::string target(4096, '\0');
      const ssize_t n = ::readlink(step.path.c_str(), target.data(), target.size() - 1);
      if (n <= 0) return std::nullopt;
      target.resize(static_cast<std::size_t>(n));
      if (target[0] == '/') way.folder = "/";
      walkAlso(target);
    } else {
      return std::nullopt;
    }
  }
  return way;
}

std::string realPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

bool sameFolder(const std::string& a, const std::string& b) {
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

}  // namespace

std::string programDirectory() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<std::size_t>(n));
  return files::folderOf(path);
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool isPortable(const std::string& programDir) {
  struct stat st {};
  return ::stat(inProgramDir(programDir, kPortableMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> settingsFiles() { return settingsFiles(programDirectory()); }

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

std::optional<std::string> distrust(const struct stat& st) {
  if (auto why = ownerProblem(st)) return why;
  if (st.st_mode & S_IWOTH) return "others can write it (mode " + octal(st.st_mode) + ")";
  if ((st.st_mode & S_IWGRP) && !isPrivateGroupOf(st.st_gid, st.st_uid))
    return "its group can write it (mode " + octal(st.st_mode) + ")";
  return std::nullopt;
}

std::optional<std::string> ownFolderProblem(const std::string& file) {
  const std::string folder = files::folderOf(file);
  if (!sameFolder(folder, userConfigFolder()) && !sameFolder(folder, userDataFolder())) return std::nullopt;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return std::nullopt;  // made (mode 0700) when something is written
  const auto refuse = [&](const std::string& why) { return "its folder " + folder + " must be yours alone: " + why; };
  if (S_ISLNK(st.st_mode)) {
    // A link the user made (to a folder kept elsewhere) is fine; one that
    // another user made could be turned to another folder at any time.
    // (A link's own mode bits mean nothing.)
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return refuse("it is a symbolic link of another user");
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  }
  if (!S_ISDIR(st.st_mode)) return refuse("it is not a folder");
  if (auto why = distrust(st)) return refuse(*why);
  return std::nullopt;
}

std::optional<std::string> databaseFolderProblem(const std::string& file) {
  const std::string folder = files::folderOf(file);
  const auto way = wayTo(folder);
  if (!way) return std::nullopt;
  // Above the home folder the way is the system's: a home kept on an
  // unusual mount still works.
  const std::string home = realPath(homeFolder());
  const bool inHome = !home.empty() && home != "/" && within(way->folder, home);
  for (const Step& step : way->steps) {
    if (inHome && step.path != home && within(home, step.path)) continue;
    std::optional<std::string> why;
    if (S_ISLNK(step.st.st_mode)) {
      // Its owner may turn it to another folder (a link's mode means nothing).
      why = ownerProblem(step.st);
    } else if (step.path == way->folder) {
      // Anyone who may add a name here (even in a sticky folder like /tmp)
      // can plant a link where SQLite makes its side files.
      why = distrust(step.st);
    } else {
      // A folder further up that others may write lets them rename the
      // folders below it and put their own in their place; in a sticky one
      // only the owner of a folder may rename it.
      why = (step.st.st_mode & S_ISVTX) ? ownerProblem(step.st) : distrust(step.st);
    }
    if (!why) continue;
    if (step.path == way->folder) return "its folder " + folder + " must be yours alone: " + *why;
    return "its folder " + folder + " must be yours alone, and so must " +
           (S_ISLNK(step.st.st_mode) ? "the symbolic link " : "") + step.path + " on the way to it: " + *why;
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string side = file + suffix;
    struct stat st {};
    if (::lstat(side.c_str(), &st) != 0) continue;  // made by SQLite, like the file, when needed
    const auto refuseSide = [&](const std::string& why) {
      return "its side file " + side + " must be yours alone: " + why;
    };
    if (S_ISLNK(st.st_mode)) return refuseSide("it is a symbolic link");
    if (!S_ISREG(st.st_mode)) return refuseSide("it is not a regular file");
    if (auto why = distrust(st)) return refuseSide(*why);
  }
  return std::nullopt;
}

}  // namespace vidorra::paths
