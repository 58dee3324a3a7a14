// The credential record store: an SQLCipher database file opened with the
// store password. Its first record holds the remembered account and
// password in the text fields "账号" and "密码". The program never creates
// the file; it ships with the program.
#pragma once

#include <string>

struct sqlite3;

namespace vidorra {

class CredentialStore {
 public:
  CredentialStore() = default;
  ~CredentialStore();
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // Opens an existing store with its password. False (and nothing open)
  // when the file is missing, the password is wrong, the file is damaged
  // or it does not hold the record table; also when the file is not taken
  // (refused()): a symbolic link (never followed), not a regular file,
  // another user's or writable by others (paths::distrust), in a folder
  // others may write or beside a side file SQLite would open through a link
  // or of another user's (paths::databaseFolderProblem).
  bool open(const std::string& path, const std::string& password);
  // Whether the last open failed because the file was not taken.
  bool refused() const { return refused_; }
  bool isOpen() const { return db_ != nullptr; }
  void close();

  // Reads the first record. A field that does not hold text reads as the
  // empty text. False when no store is open or it holds no record.
  bool readFirst(std::string& account, std::string& password);

  // Overwrites the first record's two fields. False when no store is open
  // or the write failed (the store is then unchanged); lastError() says
  // why. Another process holding the store's write lock is waited for up to
  // kBusyTimeoutMs, so the window thread never freezes on it for long.
  bool writeFirst(const std::string& account, const std::string& password);
  static constexpr int kBusyTimeoutMs = 1000;

  // Why the last open or write failed (UTF-8; empty after a success).
  const std::string& lastError() const { return error_; }

  // Creates a new store holding one record of two empty texts (used by the
  // build to make the shipped file, and by tests). Replaces nothing: false
  // when the file exists already.
  static bool create(const std::string& path, const std::string& password);

  // Makes a user's own store at `to` as a copy of the shipped store `from`:
  // mode 0600, its folder made (mode 0700) when missing, written whole
  // under a temporary name and then put in place without replacing
  // anything, so a store that another copy of the program made meanwhile
  // is kept. True when `to` exists afterwards; else false with the reason
  // (UTF-8) in `why`.
  static bool copyShipped(const std::string& from, const std::string& to, std::string* why);

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
  bool refused_ = false;
};

}  // namespace vidorra
