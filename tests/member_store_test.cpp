// Remembered credentials: the SQLCipher store and configure.ini, the
// check-box rules and the start-up restore in the real window.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "config/ini.h"
#include "config/settings.h"
#include "core/program_state.h"
#include "member/credential_store.h"
#include "member/library_functions.h"
#include "member/remembered.h"
#include "member/sign_in.h"
#include "text/gbk.h"
#include "support/message_boxes.h"
#include "toolkit/ui.h"
#include "window/main_window.h"

namespace fs = std::filesystem;
using namespace vidorra;

namespace {

std::string readAll(const std::string& path) { return ini::readFile(path).value_or(""); }

// A program directory of its own for each test: the store, configure.ini
// and links to the run-time libraries the test wants present.
class ProgramDir {
 public:
  ProgramDir() {
    dir_ = fs::temp_directory_path() / ("vidorra_member_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "portable");  // everything beside the program
    libs::setProgramDirectory(dir_.string());
    resetRememberedState();
  }
  ~ProgramDir() { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  void makeStore(const std::string& account, const std::string& password,
                 const std::string& key = defaultSettings().RecordStorePassword) {
    ASSERT_TRUE(CredentialStore::create(path("Data.dll"), key));
    CredentialStore s;
    ASSERT_TRUE(s.open(path("Data.dll"), key));
    ASSERT_TRUE(s.writeFirst(account, password));
  }
  void writeConfig(const std::string& text) { std::ofstream(path("configure.ini"), std::ios::binary) << text; }
  void linkLibrary(const char* file) {
    fs::create_symlink(fs::path(VIDORRA_PROGRAM_DIR) / file, dir_ / file);
  }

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

TEST_F(RememberedTest, CheckBoxesKeepAutomaticImplyingRemember) {
  ProgramDir d;
  d.writeConfig("; mine\r\n[Data]\r\nRememberPassword=0\r\nAutomaticSignin=0\r\n[Other]\r\nx=1\r\n");
  MainWindow w;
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
    MainWindow w;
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
  MainWindow w;
  startupRestore(w);
  EXPECT_EQ(ui::text(w.编辑框_帐号), "");
  EXPECT_TRUE(recorder.boxes().empty());
  // A later write, with the store still not openable, changes nothing.
  writeStoredCredentials("x", "y");
  CredentialStore s;
  ASSERT_TRUE(s.open(d.path("Data.dll"), "another password"));
  std::string a, p;
  ASSERT_TRUE(s.readFirst(a, p));
  EXPECT_EQ(a, "a");
}

TEST_F(RememberedTest, MissingStoreWithAutomaticSignInWarnsTwiceThenSignsIn) {
  ProgramDir d;
  d.writeConfig("[Data]\r\nRememberPassword=0\r\nAutomaticSignin=1\r\n");
  MainWindow w;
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
  MainWindow w;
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

TEST(WholeNumber, ReadsLeadingDigitsOnly) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"4", 4}, {"", 0}, {"abc", 0}, {" 7x", 7}, {"-3", -3}, {"99999999999", 2147483647}, {"1.5", 1}};
  for (const auto& c : cases) EXPECT_EQ(toWholeNumber(c.text), c.value) << c.text;
}
