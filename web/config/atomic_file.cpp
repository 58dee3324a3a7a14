#include "web/config/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vidorra::files {
namespace {

std::string describe(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// The process's umask, read without changing it (umask() would, for every
// thread at once).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  }
  return 022;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The most links followed from one path, as the system allows.
constexpr int kMaxLinks = 40;

}  // namespace

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<WriteTarget> writeTarget(const std::string& path, std::string* error) {
  const auto refuse = [&](const std::string& why) -> std::optional<WriteTarget> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::string current = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT && links == 0) return WriteTarget{current, std::nullopt};  // a new file
      if (errno == ENOENT) return refuse(path + ": a symbolic link to nothing (" + current + "); nothing was written");
      return refuse(describe(current, errno));
    }
    if (S_ISREG(st.st_mode)) return WriteTarget{current, static_cast<unsigned>(st.st_mode & 0777)};
    if (!S_ISLNK(st.st_mode)) {
      // Renaming over it would put a file where a pipe, a device or a
      // socket was (as root, over /dev/null itself).
      return refuse(current + ": " + kindOf(st.st_mode) + ", not a regular file; it was left as it is");
    }
    // Only links the user (or root) made lead somewhere: another user's
    // link in a shared folder could point at any file of this user's.
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
      return refuse(current + ": a symbolic link of another user; it is not followed");
    if (links == kMaxLinks) return refuse(describe(path, ELOOP));
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return refuse(describe(current, errno));
    if (static_cast<std::size_t>(n) >= target.size()) return refuse(describe(current, ENAMETOOLONG));
    target.resize(static_cast<std::size_t>(n));
    current = target.front() == '/' ? target : folderOf(current) + "/" + target;
  }
}

bool replaceFile(const std::string& path, std::string_view bytes, unsigned mode, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (path.empty()) return fail("no file name");
  if (path.back() == '/') return fail(describe(path, EISDIR));
  const std::string folder = folderOf(path);
  const auto slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

  // A unique temporary name, so two copies of the program writing the same
  // file never write into each other's temporary file.
  std::string tmp = folder + "/." + base.substr(0, 200) + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail(describe(folder, errno));
  const auto discard = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(describe(path, err));
  };
  if (!writeAll(fd, bytes)) return discard(errno);
  if (::fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) return discard(errno);
  if (::fsync(fd) != 0) return discard(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(describe(path, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(describe(path, err));
  }
  // The rename itself reaches the disk with the folder.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         std::optional<unsigned> mode) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (path.empty()) return fail("no file name");
  if (path.back() == '/') return fail(describe(path, EISDIR));
  const std::optional<WriteTarget> target = writeTarget(path, error);
  if (!target) return false;
  // The permissions the file will have: the caller's, else those of the
  // file it replaces, else the usual ones for a new file.
  const unsigned wanted = mode ? *mode : target->mode ? *target->mode : (0666 & ~currentUmask());
  return replaceFile(target->path, bytes, wanted, error);
}

}  // namespace vidorra::files
