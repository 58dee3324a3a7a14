#include "app/core/trusted_sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "web/config/paths.h"

namespace vidorra {
namespace {

// SQLite has the flag that keeps it from opening a symbolic link as a
// database file (and its journals) since 3.31; the SQLCipher of Debian 12
// is built on 3.15, which lacks it, so the file is also checked by hand
// before and after it is opened.
#ifdef SQLITE_OPEN_NOFOLLOW
constexpr int kNoFollow = SQLITE_OPEN_NOFOLLOW;
#else
constexpr int kNoFollow = 0;
#endif

}  // namespace

TrustedSqlite openTrustedSqlite(const std::string& path, const TrustedSqliteOptions& options) {
  TrustedSqlite out;
  const auto finish = [&](TrustedSqlite::Status status, std::string reason = {}) {
    out.status = status;
    out.reason = std::move(reason);
    return out;
  };
  if (options.create) {
    // Checked before anything is made there: a file must not be left in a
    // folder that is refused.
    if (auto why = paths::databaseFolderProblem(path)) return finish(TrustedSqlite::Status::refused, *why);
    // A new file is the user's alone from the start (SQLite's side files
    // take its mode).
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    else if (errno != EEXIST) return finish(TrustedSqlite::Status::refused, std::strerror(errno));
  }
  // Looked at without following a link: a link planted in the file's place
  // would have the program open, and write, whatever file it names.
  struct stat& before = out.file;
  if (::lstat(path.c_str(), &before) != 0) return finish(TrustedSqlite::Status::missing);
  if (S_ISLNK(before.st_mode)) return finish(TrustedSqlite::Status::refused, "it is a symbolic link");
  if (!S_ISREG(before.st_mode)) return finish(TrustedSqlite::Status::refused, "it is not a regular file");
  if (auto why = paths::distrust(before)) return finish(TrustedSqlite::Status::refused, *why);
  if (!options.create) {
    if (auto why = paths::databaseFolderProblem(path)) return finish(TrustedSqlite::Status::refused, *why);
  }
  if (options.makePrivate && (before.st_mode & 077) != 0 && before.st_uid == ::geteuid()) {
    const int own = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (own >= 0) {
      ::fchmod(own, 0600);
      ::close(own);
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | kNoFollow, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return finish(TrustedSqlite::Status::failed, why);
  }
  if (options.key && sqlite3_key(db, options.key->data(), static_cast<int>(options.key->size())) != SQLITE_OK) {
    std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    return finish(TrustedSqlite::Status::failed, why);
  }
  // What was opened is what was checked: the name was not turned into a
  // link, or to another file, in between.
  struct stat after {};
  if (::lstat(path.c_str(), &after) != 0 || !paths::sameFile(before, after)) {
    sqlite3_close(db);
    return finish(TrustedSqlite::Status::replaced, "it was replaced while it was opened");
  }
  sqlite3_busy_timeout(db, options.busyTimeoutMs);
  out.db = db;
  return finish(TrustedSqlite::Status::opened);
}

}  // namespace vidorra
