// Opening an SQLite file of the user's own (the history, the credential
// store) only when it can be trusted: a regular file, never reached
// through a symbolic link, the user's or root's and writable by nobody
// else (paths::distrust), in a folder where nobody else can put a side
// file for SQLite to open (paths::databaseFolderProblem), and still the
// same file once SQLite has it open. The connection waits a bounded time
// for another copy's lock. Never reads or writes the file's tables.
#pragma once

#include <sys/stat.h>

#include <string>

struct sqlite3;

namespace vidorra {

struct TrustedSqliteOptions {
  // Make the file (mode 0600, never through a link) when it is missing;
  // otherwise a missing file is `missing`.
  bool create = false;
  // A file of the user's own that others may read becomes 0600: what it
  // holds is nobody else's business.
  bool makePrivate = false;
  // The SQLCipher key, or null for a plain file (still opened through
  // SQLCipher, the one SQLite the program links).
  const std::string* key = nullptr;
  // How long a statement waits for another connection's lock.
  int busyTimeoutMs = 1000;
};

struct TrustedSqlite {
  enum class Status {
    opened,    // db is open; the caller closes it
    missing,   // no file (or it went away while it was looked at)
    refused,   // the file or its folder is not trusted; reason says why
    replaced,  // the name led to another file once opened: nothing is open
    failed,    // SQLite could not open it (or take the key); reason is SQLite's
  };
  Status status = Status::failed;
  sqlite3* db = nullptr;
  std::string reason;
  struct stat file {};  // opened, replaced: the file as it was checked
};

TrustedSqlite openTrustedSqlite(const std::string& path, const TrustedSqliteOptions& options);

}  // namespace vidorra
