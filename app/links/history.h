// The history of links handed to aria2: one SQLite file per user (a plain
// database opened through SQLCipher, without a key), one row per real
// address sent. A send looks here first and skips an address already sent
// to the same aria2 address.
//
// The file is the user's own, mode 0600, in WAL mode with a short busy
// time-out, so several copies of the program may write it at once. A
// symbolic link in its place, a file of another user's or one others can
// write is not used (as the settings and the credential store), nor one in
// a folder others may write or beside a side file (-wal, -shm, -journal)
// that is a link or another user's (paths::databaseFolderProblem). A damaged
// file is moved aside, named with the time, and a fresh one started: the
// caller tells the user once (notice()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace vidorra::links {

struct SentLink {
  std::string address;       // real address, as sent (exported form)
  std::string entryAddress;  // the entry's page (UTF-8)
  std::string entryTitle;    // the entry's title (UTF-8)
  std::int64_t time = 0;     // seconds since 1970 (UTC)
  std::string aria2Address;  // aria2's RPC address
  std::string gid;           // aria2's download id
};

class History {
 public:
  // The longest a write waits for another copy's write to end.
  static constexpr int kBusyTimeoutMs = 1000;

  History() = default;
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Where the history lives: `setting` (HistoryFile) when not empty, else
  // beside the program when it is portable, else
  // $XDG_DATA_HOME/vidorra/history.sqlite.
  static std::string file(const std::string& programDir, const std::string& setting);

  // Opens the file, making it (and its per-user folder) when missing. False
  // with error() when it cannot be opened or is not used (refused()).
  bool open(const std::string& path);
  bool isOpen() const { return db_ != nullptr; }
  const std::string& error() const { return error_; }
  bool refused() const { return refused_; }
  // Set when open() found the file damaged: where it was moved, for the
  // user. Empty otherwise.
  const std::string& notice() const { return notice_; }

  // Whether the address was sent to that aria2 address before.
  bool wasSent(const std::string& address, const std::string& aria2Address);
  // aria2's download id of the latest send of the address to that aria2
  // address; nullopt when it was never sent there.
  std::optional<std::string> lastGid(const std::string& address, const std::string& aria2Address);
  // Adds one row; false with error() when it could not be written.
  bool add(const SentLink& link);
  // Adds the rows in one transaction: all of them or none.
  bool addAll(const std::vector<SentLink>& links);
  // Every row, oldest first.
  std::optional<std::vector<SentLink>> rows();
  // Deletes every row.
  bool clear();

 private:
  bool prepareSchema();
  int schemaSteps();  // SQLite's extended result code
  void close();

  sqlite3* db_ = nullptr;
  std::string path_;
  std::string error_;
  std::string notice_;
  bool refused_ = false;
};

}  // namespace vidorra::links
