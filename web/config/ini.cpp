#include "web/config/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "web/config/atomic_file.h"
#include "web/config/paths.h"
#include "web/text/text_helpers.h"

namespace vidorra::ini {
namespace {

struct Line {
  std::size_t begin;  // offset of the line's first byte
  std::size_t end;    // offset just past its content (before CR LF / LF)
  std::size_t next;   // offset of the next line
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = text.substr(0, 3) == kByteOrderMark ? 3 : 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    const std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
    std::size_t end = stop;
    if (end > pos && text[end - 1] == '\r') --end;
    lines.push_back({pos, end, lf == std::string_view::npos ? text.size() : lf + 1});
    pos = lines.back().next;
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Section name of a header line "[name]", or nullopt when it is no header.
std::optional<std::string_view> sectionHeader(std::string_view line) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{trim(line.substr(0, eq)), trim(line.substr(eq + 1))};
}

// Where the key's line is, and where its section's content ends.
struct Location {
  std::optional<Line> keyLine;
  std::optional<std::size_t> sectionEnd;  // offset after the section's last non-blank line
};

Location locate(std::string_view text, std::string_view section, std::string_view key) {
  Location loc;
  bool inSection = section.empty();
  if (inSection) loc.sectionEnd = 0;
  for (const Line& l : splitLines(text)) {
    const std::string_view content = text.substr(l.begin, l.end - l.begin);
    if (auto header = sectionHeader(content)) {
      inSection = equalsIgnoringAsciiCase(*header, section);
      if (inSection && !loc.sectionEnd) loc.sectionEnd = l.next;
      continue;
    }
    if (!inSection) continue;
    if (!trim(content).empty()) loc.sectionEnd = l.next;
    if (auto kl = keyLine(content); kl && !loc.keyLine && equalsIgnoringAsciiCase(kl->key, key)) {
      loc.keyLine = l;
    }
  }
  return loc;
}

std::string_view lineEnding(std::string_view text) {
  const std::size_t lf = text.find('\n');
  if (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') return "\r\n";
  if (lf != std::string_view::npos) return "\n";
  return "\r\n";
}

}  // namespace

std::optional<std::string> lookup(std::string_view text, std::string_view section, std::string_view key) {
  const Location loc = locate(text, section, key);
  if (!loc.keyLine) return std::nullopt;
  const Line& l = *loc.keyLine;
  return std::string(keyLine(text.substr(l.begin, l.end - l.begin))->value);
}

std::string assign(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
  const Location loc = locate(text, section, key);
  std::string out(text);
  const std::string_view eol = lineEnding(text);
  if (loc.keyLine) {
    // Keep the key as written and whatever precedes the "=" sign.
    const Line& l = *loc.keyLine;
    const std::size_t eq = text.find('=', l.begin);
    out.replace(eq + 1, l.end - eq - 1, std::string(value));
    return out;
  }
  std::string entry = std::string(key) + "=" + std::string(value) + std::string(eol);
  if (loc.sectionEnd) {
    std::size_t at = *loc.sectionEnd;
    // The section's last line may lack a line ending (end of file).
    if (at > 0 && at == out.size() && out.back() != '\n') {
      out += eol;
      at = out.size();
    }
    out.insert(at, entry);
    return out;
  }
  if (!out.empty() && out.back() != '\n') out += eol;
  out += "[" + std::string(section) + "]" + std::string(eol) + entry;
  return out;
}

namespace {

// Reads a whole regular file; `trusted` also asks that its owner and
// permissions, and those of its per-user folder, let it be taken.
std::optional<std::string> readWhole(const std::string& path, bool trusted, std::string* why, bool* refused) {
  const auto fail = [&](const std::string& reason, bool wasRefused = false) -> std::optional<std::string> {
    if (why) *why = reason;
    if (refused) *refused = wasRefused;
    return std::nullopt;
  };
  if (trusted) {
    if (auto problem = paths::ownFolderProblem(path)) return fail(*problem, true);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
  }
  if (trusted) {
    // Checked on the file opened, so it cannot be swapped after the check.
    if (auto problem = paths::distrust(st)) {
      ::close(fd);
      return fail(*problem, true);
    }
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string reason = std::strerror(errno);
      ::close(fd);
      return fail(reason);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (refused) *refused = false;
  return text;
}

}  // namespace

std::optional<std::string> readFile(const std::string& path, std::string* why) {
  return readWhole(path, false, why, nullptr);
}

std::optional<std::string> readOwnFile(const std::string& path, std::string* why, bool* refused) {
  return readWhole(path, true, why, refused);
}

std::optional<std::string> readKey(const std::string& path, std::string_view section, std::string_view key) {
  const auto text = readOwnFile(path);
  if (!text) return std::nullopt;
  return lookup(*text, section, key);
}

namespace {

// Takes the exclusive lock on lockPath: a regular file of the user's own,
// never reached through a symbolic link. Returns its descriptor, or -1 with
// the reason in `why`.
//
// The lock file is removed by whoever holds the lock, before letting go of
// it. A writer that was waiting on the removed file then holds a lock on a
// file nobody else can find, while a third may already lock a new file of
// that name; so after taking the lock each writer checks that the name
// still leads to its file, and starts again when it does not.
int takeLock(const std::string& lockPath, std::string* why) {
  const auto fail = [&](const std::string& what, int err) {
    if (why) *why = what + ": " + std::strerror(err);
    return -1;
  };
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // O_NOFOLLOW: a link planted in its place would have the file made
    // wherever it points. O_NONBLOCK: a FIFO there cannot hang the open.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int err = errno;
      if (err == ELOOP) {
        if (why) *why = "the lock file " + lockPath + " is a symbolic link; it is not followed";
        return -1;
      }
      return fail("cannot open " + lockPath, err);
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
      ::close(fd);
      if (why) *why = "the lock file " + lockPath + " is not a regular file of your own; it is not used";
      return -1;
    }
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int err = errno;
        ::close(fd);
        return fail("cannot lock " + lockPath, err);
      }
    }
    struct stat named {};
    if (::lstat(lockPath.c_str(), &named) == 0 && paths::sameFile(named, held)) return fd;
    ::close(fd);  // the holder before removed it: lock the current one
  }
  if (why) *why = "cannot lock " + lockPath + ": it keeps being replaced";
  return -1;
}

}  // namespace

bool writeKey(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
              std::string* why) {
  const auto fail = [&](const std::string& what) {
    if (why) *why = what + ": " + std::strerror(errno);
    return false;
  };
  if (auto problem = paths::ownFolderProblem(path)) {
    if (why) *why = *problem;
    return false;
  }
  // The lock lives in a file of its own: a lock on the settings file
  // itself would be lost when the new file is renamed over it.
  const std::string lockPath = path + ".lock";
  const int lock = takeLock(lockPath, why);
  if (lock < 0) return false;
  const auto unlock = [&](bool result) {
    const int saved = errno;
    // Removed while still held (see takeLock), so no lock file stays behind.
    ::unlink(lockPath.c_str());
    ::close(lock);  // also releases the lock
    errno = saved;
    return result;
  };

  std::string before;
  mode_t mode = 0644;  // a new file
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    std::string reason;
    bool refused = false;
    auto text = readOwnFile(path, &reason, &refused);
    if (!text) {
      if (why) *why = (refused ? path + " is not used: " : "cannot read " + path + ": ") + reason;
      return unlock(false);
    }
    before = std::move(*text);
    // Keep the permissions of the file it replaces (never set-id bits).
    mode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    return unlock(fail("cannot read " + path));
  }
  const std::string after = assign(before, section, key, value);

  // Renamed over the name itself: a link there is replaced, never followed.
  std::string reason;
  if (!files::replaceFile(path, after, mode, &reason)) {
    if (why) *why = reason;
    return unlock(false);
  }
  return unlock(true);
}

}  // namespace vidorra::ini
