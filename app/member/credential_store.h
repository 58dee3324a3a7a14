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
  // or it does not hold the record table.
  bool open(const std::string& path, const std::string& password);
  bool isOpen() const { return db_ != nullptr; }
  void close();

  // Reads the first record. A field that does not hold text reads as the
  // empty text. False when no store is open or it holds no record.
  bool readFirst(std::string& account, std::string& password);

  // Overwrites the first record's two fields. False when no store is open
  // or the write failed (the store is then unchanged).
  bool writeFirst(const std::string& account, const std::string& password);

  // Creates a new store holding one record of two empty texts (used by the
  // build to make the shipped file, and by tests). Replaces nothing: false
  // when the file exists already.
  static bool create(const std::string& path, const std::string& password);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace vidorra
