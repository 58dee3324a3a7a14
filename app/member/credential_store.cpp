/*
 * Keeps one SQLCipher database handle holding the remembered account and password, together with
 * the reason for the last failure. open checks the file through openTrustedSqlite and then
 * prepares the read statement to prove that the password fits; only then is the handle kept.
 * readFirst and writeFirst work on the row with the lowest rowid and need a successful open first.
 * The static create builds a new store. The static copyShipped places a user's copy of the shipped
 * store without replacing an existing file.
 */
#include "app/member/credential_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/core/trusted_sqlite.h"
#include "web/config/atomic_file.h"
#include "web/config/paths.h"

namespace vidorra {
namespace {

// Both statements pick the lowest rowid, so a read and a later write always reach the same row,
// even if the table holds more than one.
constexpr const char* kSelectFirst = "SELECT \"账号\", \"密码\" FROM credentials ORDER BY rowid LIMIT 1";
constexpr const char* kUpdateFirst =
    "UPDATE credentials SET \"账号\" = ?1, \"密码\" = ?2 "
    "WHERE rowid = (SELECT rowid FROM credentials ORDER BY rowid LIMIT 1)";

std::string columnText(sqlite3_stmt* st, int col) {
  // NULL, integer and blob fields read as empty text. Without this check, sqlite3_column_text
  // would convert a number to text.
  if (sqlite3_column_type(st, col) != SQLITE_TEXT) return {};
  const auto* p = sqlite3_column_text(st, col);
  const int n = sqlite3_column_bytes(st, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

CredentialStore::~CredentialStore() { close(); }

void CredentialStore::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool CredentialStore::open(const std::string& path, const std::string& password) {
  // Closing first means a failed open leaves no store open, as the header promises.
  close();
  error_.clear();
  refused_ = false;
  // Only the refused and replaced statuses set refused_. A missing file, or one that fails to
  // open, is an ordinary failure.
  const auto refuse = [&](const std::string& why) {
    error_ = "the credential store " + path + " is not used: " + why;
    refused_ = true;
    return false;
  };
  TrustedSqliteOptions options;
  options.key = &password;
  options.busyTimeoutMs = kBusyTimeoutMs;
  TrustedSqlite opened = openTrustedSqlite(path, options);
  switch (opened.status) {
    case TrustedSqlite::Status::opened: break;
    case TrustedSqlite::Status::missing: error_ = path + " does not exist"; return false;
    case TrustedSqlite::Status::refused:
    case TrustedSqlite::Status::replaced: return refuse(opened.reason);
    case TrustedSqlite::Status::failed: error_ = "cannot open " + path; return false;
  }
  sqlite3* db = opened.db;
  // A wrong password or a damaged file shows on the first read; so does a
  // store without the record table.
  sqlite3_stmt* st = nullptr;
  const bool ok = sqlite3_prepare_v2(db, kSelectFirst, -1, &st, nullptr) == SQLITE_OK;
  sqlite3_finalize(st);
  if (!ok) {
    // The message is taken before sqlite3_close, because it is stored in the handle.
    error_ = sqlite3_errmsg(db);
    sqlite3_close(db);
    return false;
  }
  // The handle is kept only after the statement has compiled, so isOpen() implies a usable store.
  db_ = db;
  return true;
}

bool CredentialStore::readFirst(std::string& account, std::string& password) {
  if (!db_) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, kSelectFirst, -1, &st, nullptr) != SQLITE_OK) return false;
  // Only one step is taken. An empty table returns false and leaves both output strings untouched.
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  if (found) {
    account = columnText(st, 0);
    password = columnText(st, 1);
  }
  sqlite3_finalize(st);
  return found;
}

bool CredentialStore::writeFirst(const std::string& account, const std::string& password) {
  error_.clear();
  if (!db_) {
    error_ = "the store is not open";
    return false;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, kUpdateFirst, -1, &st, nullptr) != SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
    return false;
  }
  // SQLITE_TRANSIENT makes SQLite copy the text, so the bound strings need not outlive the step.
  sqlite3_bind_text(st, 1, account.data(), static_cast<int>(account.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, password.data(), static_cast<int>(password.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  // An UPDATE on an empty table still ends with SQLITE_DONE. The change count of 1 is what tells a
  // written record from no record.
  const bool ok = rc == SQLITE_DONE && sqlite3_changes(db_) == 1;
  if (!ok) error_ = rc == SQLITE_DONE ? "the store holds no record" : sqlite3_errmsg(db_);
  sqlite3_finalize(st);
  return ok;
}

bool CredentialStore::create(const std::string& path, const std::string& password) {
  // Opening with SQLITE_OPEN_CREATE would also open an existing file, so an existing file is
  // rejected here first.
  if (paths::fileExists(path)) return false;
  // The shipped store is made once, by the build, where nobody else writes.
  sqlite3* db = nullptr;
  // The key is set straight after opening, before any table is made, so the whole file is
  // encrypted with this password. sqlite3_close also releases a handle left by a failed open.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
      sqlite3_key(db, password.data(), static_cast<int>(password.size())) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  const bool ok = sqlite3_exec(db,
                               "CREATE TABLE credentials (\"账号\" TEXT, \"密码\" TEXT);"
                               "INSERT INTO credentials VALUES ('', '');",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

bool CredentialStore::copyShipped(const std::string& from, const std::string& to, std::string* why) {
  const auto fail = [&](const std::string& what, int err) {
    if (why) *why = what + ": " + std::strerror(err);
    return false;
  };
  struct stat st {};
  // Any existing entry at `to` counts as success and nothing is copied.
  if (::stat(to.c_str(), &st) == 0) return true;
  const std::string folder = files::folderOf(to);
  if (!paths::makeFolderOf(to, why)) return false;

  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(from, errno);
  // The temporary file sits in the destination folder, so the later link() stays on one file
  // system.
  std::string tmp = folder + "/.Data.dll.XXXXXX";
  const int out = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return fail(folder, err);
  }
  const auto discard = [&](const std::string& what, int err) {
    ::close(in);
    ::close(out);
    ::unlink(tmp.c_str());
    return fail(what, err);
  };
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return discard(from, errno);
    if (n == 0) break;
    // The inner loop repeats short writes until all n bytes are written, and retries after EINTR.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return discard(to, errno);
      done += w;
    }
  }
  // fsync puts the content on disk before the name appears, so `to` never names a partly written
  // store.
  if (::fchmod(out, 0600) != 0 || ::fsync(out) != 0) return discard(to, errno);
  ::close(in);
  // A failure reported by close can be a delayed write error, so the temporary file is discarded
  // then.
  if (::close(out) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(to, err);
  }
  // link() never replaces: when another copy of the program put its store
  // in place first, that one stays.
  const int linked = ::link(tmp.c_str(), to.c_str()) == 0 ? 0 : errno;
  ::unlink(tmp.c_str());
  // EEXIST means another process placed its store first. That file is kept and the call succeeds.
  if (linked != 0 && linked != EEXIST) return fail(to, linked);
  return true;
}

}  // namespace vidorra
