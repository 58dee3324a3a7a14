// The trusted open of an SQLite file of the user's (app/core/trusted_sqlite.h),
// which the history and the credential store both go through: which files
// and places it refuses and why, that a file a link names keeps its bytes,
// and that a file of the user's own opens, plain or keyed, new or old.
#include "app/core/trusted_sqlite.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/database_places.h"
#include "tests/support/other_user.h"

using namespace vidorra;
using Status = TrustedSqlite::Status;

namespace {

const std::string kKey = "a store's key";

// Makes an SQLite file with one table, keyed when `key` is given.
bool makeDatabase(const std::string& file, const std::string* key = nullptr) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  if (ok && key) ok = sqlite3_key(db, key->data(), static_cast<int>(key->size())) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('one');", nullptr, nullptr, nullptr) ==
                 SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Whether the connection reads the table makeDatabase made and can write it.
bool readsAndWrites(sqlite3* db) {
  return sqlite3_exec(db, "SELECT v FROM t", nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_exec(db, "INSERT INTO t VALUES ('two')", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

// The file itself: a link in its place, another user's file, one others or
// a group of others may write, or no regular file is refused with the
// reason; nothing is opened and nothing is made.
TEST(TrustedSqlite, RefusesFilesNotTheUsersAlone) {
  test::PlaceFolder dir;
  const std::string good = dir.folder + "/good.sqlite";
  ASSERT_TRUE(makeDatabase(good));
  const std::string other = std::to_string(test::unusedUid());
  const struct {
    const char* name;
    bool needsRoot;
    std::function<std::string(const std::string& file)> make;  // makes the case, gives the reason
  } cases[] = {
      {"a symbolic link to a good file", false,
       [&](const std::string& file) {
         ::symlink(good.c_str(), file.c_str());
         return std::string("it is a symbolic link");
       }},
      {"a symbolic link to nothing", false,
       [&](const std::string& file) {
         ::symlink((dir.folder + "/nothing").c_str(), file.c_str());
         return std::string("it is a symbolic link");
       }},
      {"a file others may write", false,
       [&](const std::string& file) {
         makeDatabase(file);
         ::chmod(file.c_str(), 0666);
         return std::string("others can write it (mode 0666)");
       }},
      {"a folder", false,
       [&](const std::string& file) {
         ::mkdir(file.c_str(), 0700);
         return std::string("it is not a regular file");
       }},
      {"another user's file", true,
       [&](const std::string& file) {
         makeDatabase(file);
         test::giveTo(file, test::unusedUid());
         return "it belongs to another user (uid " + other + ")";
       }},
      {"a file a group of others may write", true,
       [&](const std::string& file) {
         makeDatabase(file);
         ::lchown(file.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(test::unusedUid()));
         ::chmod(file.c_str(), 0660);
         return std::string("its group can write it (mode 0660)");
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !test::canActAsOtherUsers()) continue;
    const std::string file = dir.folder + "/case" + std::to_string(n++) + ".sqlite";
    const std::string reason = c.make(file);
    for (const bool create : {false, true}) {
      TrustedSqliteOptions options;
      options.create = create;
      const TrustedSqlite opened = openTrustedSqlite(file, options);
      EXPECT_EQ(opened.status, Status::refused) << create;
      EXPECT_EQ(opened.reason, reason) << create;
      EXPECT_EQ(opened.db, nullptr);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.folder + "/nothing")) << "a link to nothing made its target";
  EXPECT_TRUE(dir.victimIntact());
}

// A file of the user's own opens, plain or keyed; a missing one is made
// (mode 0600) only when asked; one others may read becomes 0600 when asked.
TEST(TrustedSqlite, OpensTheUsersOwnFilesAndMakesNewOnesPrivate) {
  test::PlaceFolder dir;
  const std::string missing = dir.folder + "/missing.sqlite";
  EXPECT_EQ(openTrustedSqlite(missing, {}).status, Status::missing);
  EXPECT_FALSE(std::filesystem::exists(missing));

  TrustedSqliteOptions create;
  create.create = true;
  TrustedSqlite made = openTrustedSqlite(missing, create);
  ASSERT_EQ(made.status, Status::opened) << made.reason;
  EXPECT_EQ(sqlite3_exec(made.db, "CREATE TABLE t (v TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(made.db);
  struct stat st {};
  ASSERT_EQ(::stat(missing.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string keyed = dir.folder + "/keyed.sqlite";
  ASSERT_TRUE(makeDatabase(keyed, &kKey));
  ::chmod(keyed.c_str(), 0644);
  TrustedSqliteOptions withKey;
  withKey.key = &kKey;
  TrustedSqlite opened = openTrustedSqlite(keyed, withKey);
  ASSERT_EQ(opened.status, Status::opened) << opened.reason;
  EXPECT_TRUE(readsAndWrites(opened.db));
  sqlite3_close(opened.db);
  ASSERT_EQ(::stat(keyed.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "changed without being asked";
  withKey.makePrivate = true;
  opened = openTrustedSqlite(keyed, withKey);
  ASSERT_EQ(opened.status, Status::opened) << opened.reason;
  sqlite3_close(opened.db);
  ASSERT_EQ(::stat(keyed.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Without the key the keyed file opens, but reads nothing.
  opened = openTrustedSqlite(keyed, {});
  ASSERT_EQ(opened.status, Status::opened) << opened.reason;
  EXPECT_NE(sqlite3_exec(opened.db, "SELECT v FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(opened.db);
}

// SQLite opens FILE-journal, FILE-wal and FILE-shm by name: where another
// user could put a link there, the file is not used at all (and the file a
// link names keeps its bytes), for a new plain file and an old keyed one
// alike; where the place is the user's, two connections share the file.
TEST(TrustedSqlite, AFolderOthersMayWriteOrASideFileNotTheUsersIsNotUsed) {
  for (const bool keyed : {false, true}) {
    for (const auto& place : test::databasePlaces()) {
      SCOPED_TRACE(std::string(place.name) + (keyed ? ", keyed" : ", plain"));
      if (place.needsRoot && !test::canActAsOtherUsers()) continue;
      test::PlaceFolder dir;
      const auto planted = place.plant(dir.folder, dir.victim, [&](const std::string& file) {
        ASSERT_TRUE(makeDatabase(file, keyed ? &kKey : nullptr));
      });
      TrustedSqliteOptions options;
      options.key = keyed ? &kKey : nullptr;
      options.create = !keyed;
      TrustedSqlite first = openTrustedSqlite(planted.file, options);
      if (!planted.reason.empty()) {
        EXPECT_EQ(first.status, Status::refused);
        EXPECT_EQ(first.reason, planted.reason);
        EXPECT_EQ(first.db, nullptr);
      } else {
        ASSERT_EQ(first.status, Status::opened) << first.reason;
        ASSERT_EQ(sqlite3_exec(first.db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_TRUE(readsAndWrites(first.db));
        TrustedSqlite second = openTrustedSqlite(planted.file, options);
        ASSERT_EQ(second.status, Status::opened) << second.reason;
        EXPECT_TRUE(readsAndWrites(second.db));
        sqlite3_close(second.db);
        sqlite3_close(first.db);
      }
      EXPECT_TRUE(dir.victimIntact());
    }
  }
}
