#include "app/links/history.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "app/core/trusted_sqlite.h"
#include "web/config/paths.h"

namespace vidorra::links {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS sent ("
    " id INTEGER PRIMARY KEY,"
    " address TEXT NOT NULL,"
    " entry_address TEXT NOT NULL,"
    " entry_title TEXT NOT NULL,"
    " sent_at INTEGER NOT NULL,"
    " aria2_address TEXT NOT NULL,"
    " gid TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS sent_by_address ON sent (address, aria2_address);";

std::string columnText(sqlite3_stmt* st, int col) {
  const auto* p = sqlite3_column_text(st, col);
  const int n = sqlite3_column_bytes(st, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

bool damagedCode(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// A prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return rc_ == SQLITE_OK && st_; }
  int rc() const { return rc_; }
  void bind(int i, const std::string& text) {
    sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(st_, i, v); }
  int step() { return sqlite3_step(st_); }
  sqlite3_stmt* get() { return st_; }

 private:
  sqlite3_stmt* st_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// "20261214T112233Z"
std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

}  // namespace

History::~History() { close(); }

void History::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

std::string History::file(const std::string& programDir, const std::string& setting) {
  if (!setting.empty()) return setting;
  if (paths::isPortable(programDir)) return programDir + "/history.sqlite";
  return paths::userDataFolder() + "/history.sqlite";
}

int History::schemaSteps() {
  // The file may already be in WAL mode (another copy made it): asking
  // first leaves it as it is.
  // (Finalized before the change: a statement still open holds the read
  // transaction the change cannot be made inside.)
  std::string current;
  {
    Statement mode(db_, "PRAGMA journal_mode");
    if (!mode.ok() || mode.step() != SQLITE_ROW) return sqlite3_extended_errcode(db_);
    current = columnText(mode.get(), 0);
  }
  int rc = SQLITE_OK;
  if (current != "wal") {
    Statement wal(db_, "PRAGMA journal_mode=WAL");
    if (!wal.ok()) return sqlite3_extended_errcode(db_);
    rc = wal.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlite3_extended_errcode(db_);
  }
  // quick_check reads every page: a damaged file shows here rather than in
  // the middle of a send.
  Statement check(db_, "PRAGMA quick_check");
  if (!check.ok()) return sqlite3_extended_errcode(db_);
  rc = check.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlite3_extended_errcode(db_);
  if (rc != SQLITE_ROW || columnText(check.get(), 0) != "ok") {
    error_ = "damaged";
    return SQLITE_CORRUPT;
  }
  return sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(db_);
}

bool History::prepareSchema() {
  // Changing the journal mode takes the file's lock without waiting for it:
  // when another copy opens the same new file at this moment, SQLite answers
  // "busy" at once. The steps are tried again within the busy time-out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    const int rc = schemaSteps();
    if (rc == SQLITE_OK) return true;
    const int primary = rc & 0xff;
    if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool History::open(const std::string& path) {
  close();
  path_ = path;
  error_.clear();
  notice_.clear();
  refused_ = false;
  const auto refuse = [&](const std::string& why) {
    error_ = "the history file " + path + " is not used: " + why;
    refused_ = true;
    return false;
  };
  if (path.empty()) return refuse("no file name");
  if (auto why = paths::ownFolderProblem(path)) return refuse(*why);
  std::string why;
  if (!paths::makeFolderOf(path, &why)) {
    error_ = "cannot make the folder of the history file: " + why;
    return false;
  }
  // A damaged file is moved aside once; another copy may be doing the same
  // at this moment, so the open is tried again a few times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    TrustedSqliteOptions options;
    options.create = true;
    // The addresses a user sent are nobody else's business: a file of an
    // earlier copy that others may read becomes 0600.
    options.makePrivate = true;
    options.busyTimeoutMs = kBusyTimeoutMs;
    TrustedSqlite opened = openTrustedSqlite(path, options);
    using Status = TrustedSqlite::Status;
    if (opened.status == Status::missing || opened.status == Status::replaced) continue;  // moved by another copy
    if (opened.status == Status::refused) return refuse(opened.reason);
    if (opened.status == Status::failed) {
      error_ = "cannot open the history file " + path + ": " + opened.reason;
      return false;
    }
    const struct stat before = opened.file;
    db_ = opened.db;
    if (prepareSchema()) {
      error_.clear();
      return true;
    }
    const int rc = sqlite3_extended_errcode(db_);
    const bool damaged = error_ == "damaged" || damagedCode(rc);
    const std::string message = error_ == "damaged" ? "the file is damaged" : sqlite3_errmsg(db_);
    close();
    if (!damaged) {
      error_ = "cannot use the history file " + path + ": " + message;
      return false;
    }
    // Moved aside only when it is still the file found damaged: another
    // copy may have put a fresh one there already.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || !paths::sameFile(before, now)) continue;
    const std::string aside = path + ".damaged-" + utcStamp();
    if (::rename(path.c_str(), aside.c_str()) != 0) {
      error_ = "the history file " + path + " is damaged and cannot be moved aside: " + std::strerror(errno);
      return false;
    }
    // Its journal belongs to it.
    ::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    notice_ = "the history file " + path + " was damaged; it was moved to " + aside + " and a fresh one started";
  }
  error_ = "cannot open the history file " + path + ": it keeps changing";
  return false;
}

bool History::wasSent(const std::string& address, const std::string& aria2Address) {
  return lastGid(address, aria2Address).has_value();
}

std::optional<std::string> History::lastGid(const std::string& address, const std::string& aria2Address) {
  if (!db_) return std::nullopt;
  Statement st(db_, "SELECT gid FROM sent WHERE address = ?1 AND aria2_address = ?2 ORDER BY id DESC LIMIT 1");
  if (!st.ok()) return std::nullopt;
  st.bind(1, address);
  st.bind(2, aria2Address);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return columnText(st.get(), 0);
}

bool History::add(const SentLink& link) {
  if (!db_) return false;
  Statement st(db_,
               "INSERT INTO sent (address, entry_address, entry_title, sent_at, aria2_address, gid) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!st.ok()) {
    error_ = sqlite3_errmsg(db_);
    return false;
  }
  st.bind(1, link.address);
  st.bind(2, link.entryAddress);
  st.bind(3, link.entryTitle);
  st.bind(4, link.time);
  st.bind(5, link.aria2Address);
  st.bind(6, link.gid);
  if (st.step() != SQLITE_DONE) {
    error_ = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

bool History::addAll(const std::vector<SentLink>& links) {
  if (!db_) return false;
  if (links.empty()) return true;
  // One commit (one sync to disk) for a whole send.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
    return false;
  }
  for (const SentLink& l : links) {
    if (!add(l)) {
      const std::string why = error_;
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      error_ = why;
      return false;
    }
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

std::optional<std::vector<SentLink>> History::rows() {
  if (!db_) return std::nullopt;
  Statement st(db_, "SELECT address, entry_address, entry_title, sent_at, aria2_address, gid FROM sent ORDER BY id");
  if (!st.ok()) {
    error_ = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  std::vector<SentLink> out;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    SentLink l;
    l.address = columnText(st.get(), 0);
    l.entryAddress = columnText(st.get(), 1);
    l.entryTitle = columnText(st.get(), 2);
    l.time = sqlite3_column_int64(st.get(), 3);
    l.aria2Address = columnText(st.get(), 4);
    l.gid = columnText(st.get(), 5);
    out.push_back(std::move(l));
  }
  if (rc != SQLITE_DONE) {
    error_ = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  return out;
}

bool History::clear() {
  if (!db_) return false;
  if (sqlite3_exec(db_, "DELETE FROM sent", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

}  // namespace vidorra::links
