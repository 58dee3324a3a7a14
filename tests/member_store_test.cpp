// Remembered credentials: the SQLCipher store and configure.ini, the
// check-box rules and the start-up restore in the real window.
#include <gtest/gtest.h>

#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "app/core/program_state.h"
#include "app/gui/member/remembered.h"
#include "app/gui/member/sign_in.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/member/credential_store.h"
#include "app/member/library_functions.h"
#include "tests/support/message_boxes.h"
#include "tests/support/other_user.h"
#include "web/config/ini.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace fs = std::filesystem;
using namespace vidorra;

namespace {

std::string readAll(const std::string& path) { return ini::readFile(path).value_or(""); }

// A program directory of its own for each test: the store, configure.ini
// and links to the run-time libraries the test wants present.
class ProgramDir {
 public:
  // portable: the marker that keeps everything beside the program (else
  // the program is laid out as installed).
  explicit ProgramDir(bool portable = true) {
    dir_ =
        fs::temp_directory_path() / ("vidorra_member_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (portable) std::ofstream(dir_ / "portable");
    libs::setProgramDirectory(dir_.string());
  }
  ~ProgramDir() { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::string folder() const { return dir_.string(); }
  void makeStore(const std::string& account, const std::string& password,
                 const std::string& key = defaultSettings().RecordStorePassword) {
    ASSERT_TRUE(CredentialStore::create(path("Data.dll"), key));
    CredentialStore s;
    ASSERT_TRUE(s.open(path("Data.dll"), key));
    ASSERT_TRUE(s.writeFirst(account, password));
  }
  void writeConfig(const std::string& text) { std::ofstream(path("configure.ini"), std::ios::binary) << text; }
  void linkLibrary(const char* file) { fs::create_symlink(fs::path(VIDORRA_PROGRAM_DIR) / file, dir_ / file); }

 private:
  fs::path dir_;
  static inline int counter_ = 0;
};

class RememberedTest : public ::testing::Test {
 protected:
  test::MessageBoxRecorder recorder;
};

}  // namespace

TEST(CredentialStore, ReadsAndOverwritesTheFirstRecord) {
  ProgramDir d;
  d.makeStore("账户"_gbk, "p&=w");
  CredentialStore s;
  ASSERT_TRUE(s.open(d.path("Data.dll"), defaultSettings().RecordStorePassword));
  std::string a, p;
  ASSERT_TRUE(s.readFirst(a, p));
  EXPECT_EQ(a, "账户"_gbk);
  EXPECT_EQ(p, "p&=w");
  // Text that looks like SQL is stored as it is.
  ASSERT_TRUE(s.writeFirst("x'); DROP TABLE credentials; --", ""));
  ASSERT_TRUE(s.readFirst(a, p));
  EXPECT_EQ(a, "x'); DROP TABLE credentials; --");
  EXPECT_EQ(p, "");
  // The file is encrypted: the account does not appear in it.
  EXPECT_EQ(readAll(d.path("Data.dll")).find("DROP TABLE"), std::string::npos);
}

TEST(CredentialStore, MissingWrongKeyAndDamagedAreNotOpenable) {
  ProgramDir d;
  CredentialStore s;
  EXPECT_FALSE(s.open(d.path("Data.dll"), "key"));  // missing
  d.makeStore("a", "b");
  EXPECT_FALSE(s.open(d.path("Data.dll"), "wrong password"));
  EXPECT_FALSE(s.isOpen());
  std::ofstream(d.path("junk.dll"), std::ios::binary) << std::string(4096, '\x5A');
  EXPECT_FALSE(s.open(d.path("junk.dll"), defaultSettings().RecordStorePassword));
  std::ofstream(d.path("empty.dll"), std::ios::binary) << "";
  EXPECT_FALSE(s.open(d.path("empty.dll"), defaultSettings().RecordStorePassword));
  EXPECT_FALSE(CredentialStore::create(d.path("Data.dll"), "k"));  // never replaces a file
  std::string a, p;
  EXPECT_FALSE(s.readFirst(a, p));
  EXPECT_FALSE(s.writeFirst("a", "b"));
}

// Someone else's store "theirs.dll" holding an account, and a link to it in
// the program's own store's place (or in the place of a file SQLite opens
// beside the store, such as "Data.dll-journal").
void plantLinkToAnotherStore(const ProgramDir& d, const std::string& key, const char* linkName = "Data.dll") {
  ASSERT_TRUE(CredentialStore::create(d.path("theirs.dll"), key));
  {
    CredentialStore theirs;
    ASSERT_TRUE(theirs.open(d.path("theirs.dll"), key));
    ASSERT_TRUE(theirs.writeFirst("their account", "their password"));
  }
  ASSERT_EQ(::symlink(d.path("theirs.dll").c_str(), d.path(linkName).c_str()), 0);
}

// The store is opened only as a regular file of the user's own (or root's)
// that nobody else can write, in a per-user folder of the user's alone: a
// link planted in its place would have the program read, and write,
// whatever file it names.
TEST(CredentialStore, ALinkAnotherUsersFileOrAnOpenFolderIsNotOpened) {
  ProgramDir d;
  const std::string key = defaultSettings().RecordStorePassword;
  ASSERT_NO_FATAL_FAILURE(plantLinkToAnotherStore(d, key));
  CredentialStore s;
  EXPECT_FALSE(s.open(d.path("Data.dll"), key));
  EXPECT_TRUE(s.refused());
  EXPECT_EQ(s.lastError(), "the credential store " + d.path("Data.dll") + " is not used: it is a symbolic link");

  ::chmod(d.path("theirs.dll").c_str(), 0666);
  EXPECT_FALSE(s.open(d.path("theirs.dll"), key));
  EXPECT_NE(s.lastError().find("is not used: others can write it (mode 0666)"), std::string::npos) << s.lastError();
  ::chmod(d.path("theirs.dll").c_str(), 0600);
  ASSERT_TRUE(s.open(d.path("theirs.dll"), key));
  EXPECT_FALSE(s.refused());
  s.close();
  if (!test::canActAsOtherUsers()) GTEST_SKIP() << "giving files to another user needs root";
  ASSERT_TRUE(test::giveTo(d.path("theirs.dll"), test::unusedUid()));
  EXPECT_FALSE(s.open(d.path("theirs.dll"), key));
  EXPECT_TRUE(s.refused());
  EXPECT_NE(s.lastError().find("it belongs to another user"), std::string::npos) << s.lastError();

  // An installed program's per-user folder that another user made (where
  // XDG_DATA_HOME is a shared folder): the store in it is not used.
  const std::string data = d.path("shared"), folder = data + "/vidorra";
  fs::create_directories(folder);
  ASSERT_TRUE(CredentialStore::create(folder + "/Data.dll", key));
  ASSERT_TRUE(test::giveTo(folder, test::unusedUid()));
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_FALSE(s.open(folder + "/Data.dll", key));
  old ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  EXPECT_NE(s.lastError().find("its folder " + folder + " must be yours alone: it belongs to another user"),
            std::string::npos)
      << s.lastError();
}

// A store that is not used: a link in its place, or the user's own store in
// a portable program folder anybody may write, where another user planted
// its journal as a link to a file the user may write (another store here).
// The boxes stay empty, and what the sign-in would remember is not written
// through the link (the user is told why).
TEST_F(RememberedTest, AStoreNotUsedIsNeitherReadNorWritten) {
  const std::string key = defaultSettings().RecordStorePassword;
  struct Case {
    const char* name;
    std::function<void(ProgramDir&)> plant;
    std::function<std::string(const ProgramDir&)> reason;
  };
  const Case cases[] = {
      {"a link in its place", [&](ProgramDir& d) { plantLinkToAnotherStore(d, key); },
       [](const ProgramDir&) { return std::string("it is a symbolic link"); }},
      {"a folder anybody may write, its journal linked to another store",
       [&](ProgramDir& d) {
         d.makeStore("my account", "my password");
         plantLinkToAnotherStore(d, key, "Data.dll-journal");
         ::chmod(d.folder().c_str(), 0777);
       },
       [](const ProgramDir& d) {
         return "its folder " + d.folder() + " must be yours alone: others can write it (mode 0777)";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.clear();
    ProgramDir d;
    ASSERT_NO_FATAL_FAILURE(c.plant(d));
    const std::string theirs = readAll(d.path("theirs.dll"));
    ASSERT_FALSE(theirs.empty());
    const auto window = makeMainWindow();
    MainWindow& w = *window;
    startupRestore(w);
    EXPECT_EQ(ui::text(w.编辑框_帐号), "");
    EXPECT_EQ(ui::text(w.编辑框_密码), "");
    writeStoredCredentials(w, "vmember4", "lv4pass");
    const auto boxes = recorder.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "无法保存登录信息："_gbk + gbkFromUtf8("the credential store " + d.path("Data.dll") +
                                                                    " is not used: " + c.reason(d)));
    EXPECT_TRUE(readAll(d.path("theirs.dll")) == theirs);  // byte for byte
  }
}

TEST_F(RememberedTest, CheckBoxesKeepAutomaticImplyingRemember) {
  ProgramDir d;
  d.writeConfig("; mine\r\n[Data]\r\nRememberPassword=0\r\nAutomaticSignin=0\r\n[Other]\r\nx=1\r\n");
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  EXPECT_EQ(programState().settingsFilePath, d.path("configure.ini"));
  w.选择框_自动登录->click();  // checks both, saves both
  EXPECT_TRUE(w.选择框_记住密码->isChecked());
  EXPECT_EQ(readAll(d.path("configure.ini")),
            "; mine\r\n[Data]\r\nRememberPassword=1\r\nAutomaticSignin=1\r\n[Other]\r\nx=1\r\n");
  w.选择框_记住密码->click();  // unchecking remember unchecks both
  EXPECT_FALSE(w.选择框_自动登录->isChecked());
  EXPECT_EQ(readAll(d.path("configure.ini")),
            "; mine\r\n[Data]\r\nRememberPassword=0\r\nAutomaticSignin=0\r\n[Other]\r\nx=1\r\n");
  w.选择框_记住密码->click();  // remember alone
  EXPECT_FALSE(w.选择框_自动登录->isChecked());
  EXPECT_EQ(ini::readKey(d.path("configure.ini"), "Data", "RememberPassword"), "1");
  EXPECT_TRUE(recorder.boxes().empty());
}

TEST_F(RememberedTest, StartupRestoreFillsBoxesFromStoreAndFile) {
  struct Case {
    const char* config;
    bool remember, automatic;
  } cases[] = {
      {"[Data]\r\nRememberPassword=1\r\nAutomaticSignin=0\r\n", true, false},
      {"[Data]\r\nRememberPassword=true\r\nAutomaticSignin=yes\r\n", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    ProgramDir d;
    d.makeStore("会员"_gbk, "secret");
    if (*c.config) d.writeConfig(c.config);
    const auto window = makeMainWindow();
    MainWindow& w = *window;
    startupRestore(w);
    EXPECT_EQ(w.选择框_记住密码->isChecked(), c.remember);
    EXPECT_EQ(w.选择框_自动登录->isChecked(), c.automatic);
    // The store is read whatever the keys say.
    EXPECT_EQ(ui::text(w.编辑框_帐号), "会员"_gbk);
    EXPECT_EQ(ui::text(w.编辑框_密码), "secret");
  }
  EXPECT_TRUE(recorder.boxes().empty());
}

TEST_F(RememberedTest, DamagedStoreLeavesBoxesEmptyWithoutMessage) {
  ProgramDir d;
  d.makeStore("a", "b", "another password");
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  startupRestore(w);
  EXPECT_EQ(ui::text(w.编辑框_帐号), "");
  EXPECT_TRUE(recorder.boxes().empty());
  // A later write, with the store still not openable, changes nothing.
  writeStoredCredentials(w, "x", "y");
  CredentialStore s;
  ASSERT_TRUE(s.open(d.path("Data.dll"), "another password"));
  std::string a, p;
  ASSERT_TRUE(s.readFirst(a, p));
  EXPECT_EQ(a, "a");
}

TEST_F(RememberedTest, MissingStoreWithAutomaticSignInWarnsTwiceThenSignsIn) {
  ProgramDir d;
  d.writeConfig("[Data]\r\nRememberPassword=0\r\nAutomaticSignin=1\r\n");
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  startupRestore(w);
  ui::waitForTasks();
  // Two load attempts, then the automatic sign-in: without Ostrel.so its
  // file check stops it with the missing-library message.
  const auto boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "权限文件丢失<Data.dll>"_gbk);
  EXPECT_EQ(boxes[0].title, "错误"_gbk);
  EXPECT_EQ(boxes[1].text, "权限文件丢失<Data.dll>"_gbk);
  EXPECT_EQ(boxes[2].text, "登录文件丢失<Ostrel>"_gbk);
  EXPECT_FALSE(w.选择框_记住密码->isChecked());  // the file said 0
  EXPECT_TRUE(w.选择框_自动登录->isChecked());
}

TEST_F(RememberedTest, MissingLibrariesAreReportedBeforeAnything) {
  ProgramDir d;
  const auto window = makeMainWindow();
  MainWindow& w = *window;
  signInToggle(w);
  d.linkLibrary("purview.so");
  std::ofstream(d.path("Ostrel.so")) << "";  // present, so the purview check comes next
  fs::remove(d.path("purview.so"));
  signInToggle(w);
  const auto boxes = recorder.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "登录文件丢失<Ostrel>"_gbk);
  EXPECT_EQ(boxes[1].text, "权限文件丢失<purview>"_gbk);
  EXPECT_EQ(boxes[1].title, "错误"_gbk);
  EXPECT_EQ(ui::text(w.超级按钮_登录注销), "登录"_gbk);
}

// An installed program: each user's configure.ini and store in that user's
// data folder, the store copied from the shipped one, nothing written
// beside the program, and no user sees another's remembered account.
TEST_F(RememberedTest, AnInstalledProgramKeepsEachUsersAccountInTheirOwnFolder) {
  ProgramDir d(false);
  d.makeStore("", "");  // the shipped store: one record of two empty texts
  const std::string shippedBefore = readAll(d.path("Data.dll"));
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  const auto userFolder = [&](const char* user) { return d.path(user) + "/data/vidorra"; };
  const auto asUser = [&](const char* user) { ::setenv("XDG_DATA_HOME", (d.path(user) + "/data").c_str(), 1); };

  asUser("first");
  {
    const auto window = makeMainWindow();
    MainWindow& w = *window;
    EXPECT_EQ(programState().settingsFilePath, userFolder("first") + "/configure.ini");
    startupRestore(w);
    const std::string store = userFolder("first") + "/Data.dll";
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0) << "the store was not copied for the user";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(userFolder("first").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    w.选择框_记住密码->click();
    writeStoredCredentials(w, "vmember4", "lv4pass");
    EXPECT_EQ(ini::readKey(userFolder("first") + "/configure.ini", "Data", "RememberPassword"), "1");
  }
  EXPECT_FALSE(fs::exists(d.path("configure.ini")));
  EXPECT_EQ(readAll(d.path("Data.dll")), shippedBefore);

  asUser("second");
  {
    const auto window = makeMainWindow();
    MainWindow& w = *window;
    startupRestore(w);
    EXPECT_EQ(ui::text(w.编辑框_帐号), "");
    EXPECT_FALSE(w.选择框_记住密码->isChecked());
  }
  asUser("first");
  {
    const auto window = makeMainWindow();
    MainWindow& w = *window;
    startupRestore(w);
    EXPECT_EQ(ui::text(w.编辑框_帐号), "vmember4");
    EXPECT_EQ(ui::text(w.编辑框_密码), "lv4pass");
    EXPECT_TRUE(w.选择框_记住密码->isChecked());
  }
  old ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(recorder.boxes().empty());
}

// The first start of several copies at once: each finds one whole store,
// none replaces another's, no temporary file stays; a missing shipped
// store is a failure with its reason.
TEST(CredentialStore, CopyingTheShippedStoreIsWholeAndReplacesNothing) {
  ProgramDir d;
  d.makeStore("shipped", "");
  const std::string target = d.path("user") + "/vidorra/Data.dll";
  std::vector<std::thread> copies;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < 8; ++i)
    copies.emplace_back([&] { succeeded += CredentialStore::copyShipped(d.path("Data.dll"), target, nullptr); });
  for (auto& t : copies) t.join();
  EXPECT_EQ(succeeded, 8);
  EXPECT_EQ(readAll(target), readAll(d.path("Data.dll")));
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path("user") + "/vidorra"), fs::directory_iterator()), 1);

  CredentialStore s;
  ASSERT_TRUE(s.open(target, defaultSettings().RecordStorePassword));
  ASSERT_TRUE(s.writeFirst("mine", "x"));
  s.close();
  EXPECT_TRUE(CredentialStore::copyShipped(d.path("Data.dll"), target, nullptr));
  ASSERT_TRUE(s.open(target, defaultSettings().RecordStorePassword));
  std::string a, p;
  ASSERT_TRUE(s.readFirst(a, p));
  EXPECT_EQ(a, "mine");

  std::string why;
  EXPECT_FALSE(CredentialStore::copyShipped(d.path("none.dll"), d.path("other") + "/Data.dll", &why));
  EXPECT_NE(why.find("none.dll"), std::string::npos) << why;
}

TEST(WholeNumber, ReadsLeadingDigitsOnly) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"4", 4}, {"", 0}, {"abc", 0}, {" 7x", 7}, {"-3", -3}, {"99999999999", 2147483647}, {"1.5", 1}};
  for (const auto& c : cases) EXPECT_EQ(leadingWholeNumber(c.text), c.value) << c.text;
}
