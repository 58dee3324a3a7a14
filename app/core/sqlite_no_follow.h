// The open flag that keeps SQLite from opening a symbolic link as a
// database file (and its journals), for the program's own files.
//
// SQLite has it since 3.31; the SQLCipher of Debian 12 is built on 3.15,
// which lacks it, so callers also check the file by hand before and after
// they open it (paths::distrust, paths::sameFile).
#pragma once

#include <sqlite3.h>

namespace vidorra {

#ifdef SQLITE_OPEN_NOFOLLOW
inline constexpr int kSqliteOpenNoFollow = SQLITE_OPEN_NOFOLLOW;
#else
inline constexpr int kSqliteOpenNoFollow = 0;
#endif

}  // namespace vidorra
