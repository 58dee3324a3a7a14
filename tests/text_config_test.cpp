// GBK text helpers, the INI reader/writer and the settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/database_places.h"
#include "tests/support/other_user.h"
#include "web/config/ini.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

using namespace vidorra;

namespace {

// The process id in the name keeps two runs of the test program at once from sharing files, and
// the name keeps each test's files apart.
std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("vidorra_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Binary mode writes the bytes as given, stray CRs and bytes that are not UTF-8 included, which
// the BOM and line-break cases rely on.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(Gbk, ConvertsBothWaysAndReplacesWhatCannotBeHeld) {
  struct Case {
    std::string utf8;
    std::string gbk;
  } cases[] = {
      {"abc", "abc"},
      {"加载", "\xBC\xD3\xD4\xD8"},
      {"…", "\xA1\xAD"},
      {"a\xF0\x9F\x98\x80z", "a?z"},  // emoji: not in GBK
      {"a\xFF\xFEz", "a??z"},         // bytes that are not UTF-8
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // The emoji, four bytes of UTF-8, becomes one '?', while each of the two bytes that are not
  // UTF-8 becomes its own '?'. The NUL case shows the conversion goes by length, not by a
  // terminating zero.
  for (const auto& c : cases) {
    EXPECT_EQ(gbkFromUtf8(c.utf8), c.gbk) << c.utf8;
  }
  EXPECT_EQ(utf8FromGbk("\xBC\xD3\xD4\xD8"), "加载");
  // A lead byte at the end of the text becomes U+FFFD, whose UTF-8 is the three bytes EF BF BD.
  EXPECT_EQ(utf8FromGbk("x\x81"), "x\xEF\xBF\xBD");  // a lead byte with nothing after it
}

TEST(Gbk, LiteralIsConvertedOnce) {
  // Bound by reference: the address comparison below shows the operator gives back one stored
  // conversion per literal, not a new string.
  const std::string& a = "帮助"_gbk;
  const std::string& b = "帮助"_gbk;
  EXPECT_EQ(a, "\xB0\xEF\xD6\xFA");
  EXPECT_EQ(&"帮助"_gbk, &"帮助"_gbk);
  EXPECT_EQ(a, b);
}

TEST(Gbk, CaseFoldingTouchesOnlyLatinLetters) {
  EXPECT_TRUE(gbkEqualsIgnoringCase("PhotoShop", "photoshop"));
  EXPECT_TRUE(gbkEqualsIgnoringCase("PHP编程"_gbk, "php编程"_gbk));
  // 0xC4 0x5A and 0xC4 0x7A are different characters; folding the trail
  // byte as if it were 'Z' would make them equal.
  EXPECT_FALSE(gbkEqualsIgnoringCase("\xC4\x5A", "\xC4\x7A"));
  // A prefix does not count as equal: the lengths must match too.
  EXPECT_FALSE(gbkEqualsIgnoringCase("ab", "abc"));
}

TEST(Ini, LooksUpKeysBySectionIgnoringCase) {
  const std::string text = "; comment\r\nTop=1\r\n[Data]\r\n RememberPassword = 1 \r\n[Other]\r\nAutomaticSignin=1\r\n";
  // Section and key names match in any case, and the spaces around the key and the value are
  // trimmed.
  EXPECT_EQ(ini::lookup(text, "data", "rememberpassword"), "1");
  // Keys before the first section header belong to the section named "".
  EXPECT_EQ(ini::lookup(text, "", "Top"), "1");
  // A key is found only in its own section, not in a later one.
  EXPECT_EQ(ini::lookup(text, "Data", "AutomaticSignin"), std::nullopt);
  EXPECT_EQ(ini::lookup(text, "Missing", "x"), std::nullopt);
}

TEST(Ini, AssignChangesOnlyTheKeyItWrites) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      // existing key: only its value changes, spacing before "=" kept
      {"; keep me\r\n[Data]\r\nRememberPassword = 0\r\nAutomaticSignin=1\r\n\r\n[X]\r\ny=2\r\n",
       "; keep me\r\n[Data]\r\nRememberPassword =1\r\nAutomaticSignin=1\r\n\r\n[X]\r\ny=2\r\n"},
      // missing key: added after the section's last line, before blank lines
      {"[Data]\nAutomaticSignin=1\n\n[X]\ny=2\n", "[Data]\nAutomaticSignin=1\nRememberPassword=1\n\n[X]\ny=2\n"},
      // missing section: added at the end, with the file's line ending
      {"[X]\r\ny=2", "[X]\r\ny=2\r\n[Data]\r\nRememberPassword=1\r\n"},
      // empty file
      {"", "[Data]\r\nRememberPassword=1\r\n"},
      // last line of the section without line ending
      {"[Data]\nA=1", "[Data]\nA=1\nRememberPassword=1\n"},
  };
  for (const auto& c : cases) {
    // Every case writes the same key into Data, so each expected text differs from its input only
    // where that key goes.
    EXPECT_EQ(ini::assign(c.before, "Data", "RememberPassword", "1"), c.after) << c.before;
  }
}

TEST(Ini, WriteKeyCreatesAndKeepsFile) {
  const std::string path = tempPath("configure.ini");
  std::remove(path.c_str());
  // The file does not exist yet, so the first write creates it, with the CRLF endings an empty
  // file gets.
  ASSERT_TRUE(ini::writeKey(path, "Data", "AutomaticSignin", "0"));
  ASSERT_TRUE(ini::writeKey(path, "Data", "RememberPassword", "1"));
  EXPECT_EQ(ini::readKey(path, "Data", "RememberPassword"), "1");
  EXPECT_EQ(*ini::readFile(path), "[Data]\r\nAutomaticSignin=0\r\nRememberPassword=1\r\n");
  // A folder that does not exist is not made, so the write fails.
  EXPECT_FALSE(ini::writeKey("/nonexistent-dir/x.ini", "Data", "A", "1"));
  std::remove(path.c_str());
}

TEST(Ini, TwoWritersAtOnceKeepEveryLine) {
  const std::string path = tempPath("two-writers.ini");
  const std::string head = "; comment kept\r\n[Other]\r\nKeep=yes\r\n\r\n";
  writeFile(path, head + "[Data]\r\nRememberPassword=0\r\nAutomaticSignin=0\r\n");
  // Two writers (two copies of the program) each saving their key over and
  // over; each writes through its own lock handle, as another process would.
  std::vector<std::thread> writers;
  // Each flag is written by one thread only and read after the joins.
  bool allWritten[2] = {true, true};
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      // Sixty rounds of alternating values end at i = 59, which is odd, so both keys must finish
      // at "1". A lost update would show as a "0" or a missing line.
      for (int i = 0; i < 60; ++i) {
        const char* key = w == 0 ? "RememberPassword" : "AutomaticSignin";
        if (!ini::writeKey(path, "Data", key, i % 2 ? "1" : "0")) allWritten[w] = false;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_TRUE(allWritten[0] && allWritten[1]);
  // The [Other] section and the comment are compared too, so a writer that rewrote the file from
  // stale text would show here.
  EXPECT_EQ(*ini::readFile(path), head + "[Data]\r\nRememberPassword=1\r\nAutomaticSignin=1\r\n");
  // No temporary file is left beside it.
  int beside = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    if (e.path().string().rfind(path + ".", 0) == 0 && e.path().string() != path + ".lock") ++beside;
  EXPECT_EQ(beside, 0);
  std::remove(path.c_str());
  std::remove((path + ".lock").c_str());
}

TEST(Ini, AWriteThatCannotBeDoneLeavesTheFileAsItWasAndSaysWhy) {
  const std::string dir = tempPath("unwritable");
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/configure.ini";
  writeFile(path, "[Data]\r\nRememberPassword=1\r\n");
  // The new text cannot be put beside the file: a folder holds its name
  // pattern's lock file place, and (when not run as root) the folder is
  // read-only as well.
  std::filesystem::create_directory(path + ".lock");
  ::chmod(dir.c_str(), 0555);
  // Filled with the reason when a write fails.
  std::string why;
  // A folder holds the lock's path, so the write fails even as root, whom the read-only mode does
  // not stop.
  EXPECT_FALSE(ini::writeKey(path, "Data", "RememberPassword", "0", &why));
  EXPECT_NE(why.find("configure.ini.lock"), std::string::npos) << why;
  EXPECT_EQ(*ini::readFile(path), "[Data]\r\nRememberPassword=1\r\n");
  why.clear();
  EXPECT_FALSE(ini::writeKey("/nonexistent-dir/x.ini", "Data", "A", "1", &why));
  EXPECT_NE(why, "");
  ::chmod(dir.c_str(), 0755);
  // The folder's mode is put back first, so the removal can go into it.
  std::filesystem::remove_all(dir);
}

TEST(Ini, ByteOrderMarkIsNoPartOfTheFirstLine) {
  const std::string text = "\xEF\xBB\xBF[Data]\r\nRememberPassword=1\r\n";
  EXPECT_EQ(ini::lookup(text, "Data", "RememberPassword"), "1");
  // The mark stays at the front when the text is rewritten.
  EXPECT_EQ(ini::assign(text, "Data", "RememberPassword", "0"), "\xEF\xBB\xBF[Data]\r\nRememberPassword=0\r\n");
}

TEST(Settings, ByteOrderMarkFolderLineBreaksAndByteBound) {
  const std::string path = tempPath("settings-bom.ini");
  // The bare CR puts a second line inside catalogueSiteBase's value. That value is refused and its
  // default kept, with a problem naming the key.
  writeFile(path,
            "\xEF\xBB\xBF[Settings]\nMemberSiteBase=http://member.example\n"
            "catalogueSiteBase=http://cat.example\rX-Injected: 1\n"
            "MaxResponseBytes=1048576\n");
  std::vector<std::string> problems;
  Settings s = loadSettingsFile(path, &problems);
  EXPECT_EQ(s.MemberSiteBase, "http://member.example");
  EXPECT_EQ(s.catalogueSiteBase, defaultSettings().catalogueSiteBase);
  // 1048576 bytes (1 MiB) is taken as written.
  EXPECT_EQ(maxResponseBytesOf(s), 1048576u);
  bool reported = false;
  for (const auto& p : problems) reported = reported || p.find("catalogueSiteBase") != std::string::npos;
  EXPECT_TRUE(reported);

  // Zero, a negative number, a unit suffix and a number beyond 64 bits each fall back to the
  // default of 64 MiB, 67108864 bytes.
  for (const char* bad : {"0", "-5", "12MB", "99999999999999999999"}) {
    writeFile(path, std::string("[Settings]\nMaxResponseBytes=") + bad + "\n");
    // With nullptr for problems, the file still loads and no list is filled.
    s = loadSettingsFile(path, nullptr);
    EXPECT_EQ(maxResponseBytesOf(s), 64u * 1024 * 1024) << bad;
  }
  std::remove(path.c_str());

  // A folder in the file's place is unreadable, not a file of missing keys.
  const std::string folder = tempPath("settings-folder.ini");
  std::filesystem::create_directories(folder);
  problems.clear();
  s = loadSettingsFile(folder, &problems);
  // A folder gives exactly one line, not one for each key it lacks.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("cannot be read"), std::string::npos) << problems[0];
  std::filesystem::remove_all(folder);
}

TEST(Settings, HarvestJobsIsAWholeNumberWithinItsBound) {
  EXPECT_EQ(harvestJobsOf(defaultSettings()), 4);
  const std::string path = tempPath("settings-jobs.ini");
  const struct {
    const char* value;
    int jobs;
    bool reported;
  } cases[] = {{"1", 1, false}, {"16", 16, false}, {"0", 4, true}, {"17", 4, true}, {"2 jobs", 4, true}, {"", 4, true}};
  // A value out of 1 to 16, not a whole number, or empty gives the default 4 and a problem naming
  // the range.
  for (const auto& c : cases) {
    writeFile(path, std::string("[Settings]\nHarvestJobs=") + c.value + "\n");
    std::vector<std::string> problems;
    const Settings s = loadSettingsFile(path, &problems);
    EXPECT_EQ(harvestJobsOf(s), c.jobs) << c.value;
    const bool reported = std::any_of(problems.begin(), problems.end(), [](const std::string& p) {
      return p.find("HarvestJobs") != std::string::npos && p.find("from 1 to 16") != std::string::npos;
    });
    EXPECT_EQ(reported, c.reported) << c.value;
  }
  std::remove(path.c_str());
}

TEST(Settings, WalkMaxPagesIsAWholeNumberOfPagesWithinItsBound) {
  EXPECT_EQ(walkMaxPagesOf(defaultSettings()), 500);
  const std::string path = tempPath("settings-walk.ini");
  const struct {
    const char* value;
    int pages;
    bool reported;
  } cases[] = {{"1", 1, false},      {"9999", 9999, false}, {"20", 20, false},      {"0", 500, true},
               {"10000", 500, true}, {"-5", 500, true},     {"5 pages", 500, true}, {"", 500, true}};
  // The bound is 1 to 9999 with a default of 500; 10000 is the first value past it.
  for (const auto& c : cases) {
    writeFile(path, std::string("[Settings]\nWalkMaxPages=") + c.value + "\n");
    std::vector<std::string> problems;
    const Settings s = loadSettingsFile(path, &problems);
    EXPECT_EQ(walkMaxPagesOf(s), c.pages) << c.value;
    const bool reported = std::any_of(problems.begin(), problems.end(), [](const std::string& p) {
      return p.find("WalkMaxPages") != std::string::npos && p.find("from 1 to 9999") != std::string::npos;
    });
    EXPECT_EQ(reported, c.reported) << c.value;
  }
  std::remove(path.c_str());
}

TEST(Settings, HarvestJobsAndDelayAreWholeNumbersWithinTheirBounds) {
  EXPECT_EQ(harvestJobsOf(defaultSettings()), 4);
  EXPECT_EQ(harvestDelayMsOf(defaultSettings()), 0);
  const std::string path = tempPath("settings-harvest.ini");
  const struct {
    const char* key;
    const char* value;
    int taken;
    bool reported;
  } cases[] = {{"HarvestJobs", "1", 1, false},
               {"HarvestJobs", "16", 16, false},
               {"HarvestJobs", "0", 4, true},
               {"HarvestJobs", "17", 4, true},
               {"HarvestJobs", "4 jobs", 4, true},
               {"HarvestDelayMs", "0", 0, false},
               {"HarvestDelayMs", "60000", 60000, false},
               {"HarvestDelayMs", "60001", 0, true},
               {"HarvestDelayMs", "-1", 0, true},
               {"HarvestDelayMs", "", 0, true}};
  for (const auto& c : cases) {
    writeFile(path, std::string("[Settings]\n") + c.key + "=" + c.value + "\n");
    std::vector<std::string> problems;
    const Settings s = loadSettingsFile(path, &problems);
    // Each case checks one field, chosen by its key: the jobs count or the delay.
    EXPECT_EQ(std::string(c.key) == "HarvestJobs" ? harvestJobsOf(s) : harvestDelayMsOf(s), c.taken)
        << c.key << "=" << c.value;
    // Here every bad value must give a line with "setting <key> in" and "not a whole number"; the
    // range wording is checked by the tests above.
    const bool reported = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.find(std::string("setting ") + c.key + " in") != std::string::npos &&
             p.find("not a whole number") != std::string::npos;
    });
    EXPECT_EQ(reported, c.reported) << c.key << "=" << c.value;
  }
  std::remove(path.c_str());
}

TEST(Settings, DefaultFileMatchesBuiltInDefaults) {
  const std::string path = tempPath("settings-default.ini");
  writeFile(path, defaultSettingsFileText());
  std::vector<std::string> problems;
  const Settings s = loadSettingsFile(path, &problems);
  EXPECT_TRUE(problems.empty());
  // s.*(k.field) reads each field through its member pointer, so every listed key is compared
  // without being named here.
  for (const SettingKey& k : settingKeys()) {
    EXPECT_EQ(s.*(k.field), defaultSettings().*(k.field)) << k.key;
    // An empty HistoryFile means the history's default place.
    if (k.field != &Settings::HistoryFile) EXPECT_FALSE((s.*(k.field)).empty()) << k.key;
  }
  std::remove(path.c_str());
}

TEST(Settings, ValuesConvertedAndBadOnesFallBack) {
  const std::string path = tempPath("settings-bad.ini");
  writeFile(path,
            "[Settings]\n"
            "catalogueSiteBase=http://cat.example\n"
            "makerMessagingId=微信号\n"
            "LoginSuccessMarker=<title>官方</title>\n"
            "makerEmailAddress=\xFF\xFE\n"
            "GuestAccount=\xF0\x9F\x98\x80\n");
  std::vector<std::string> problems;
  // Five keys are set, so size - 5 are missing; with the two refused values that makes size - 3
  // lines.
  const Settings s = loadSettingsFile(path, &problems);
  EXPECT_EQ(s.catalogueSiteBase, "http://cat.example");
  // A UTF-8 value of this key is held converted to GBK.
  EXPECT_EQ(s.makerMessagingId, gbkFromUtf8("微信号"));
  EXPECT_EQ(s.LoginSuccessMarker, "<title>官方</title>");  // kept as UTF-8
  // Both values are refused and leave their defaults.
  EXPECT_EQ(s.makerEmailAddress, defaultSettings().makerEmailAddress);
  EXPECT_EQ(s.GuestAccount, defaultSettings().GuestAccount);
  // two unreadable values plus one line per missing key
  EXPECT_EQ(problems.size(), settingKeys().size() - 3);
  std::remove(path.c_str());
}

// The keys a file may leave out (aria2's and WatchClipboard): their
// defaults, each read as written (UTF-8, a later file winning), a bad
// value falling back with one line, and no line when one is missing.
TEST(Settings, OptionalKeysHaveDefaultsAndAreReadOneByOne) {
  const Settings& d = defaultSettings();
  EXPECT_EQ(d.Aria2RpcAddress, "http://127.0.0.1:6800/jsonrpc");
  EXPECT_EQ(d.Aria2SecretFile, "");
  EXPECT_EQ(d.Aria2Directory, "");
  EXPECT_EQ(d.Aria2PlainHttpConfirmed, "");
  EXPECT_FALSE(watchClipboardOf(d));
  // Not written into the default file, and no line when a file lacks them.
  for (const SettingKey& k : optionalSettingKeys())
    EXPECT_EQ(defaultSettingsFileText().find(k.key), std::string::npos) << k.key;
  const std::string shipped = tempPath("settings-optional-shipped.ini");
  const std::string own = tempPath("settings-optional-own.ini");
  writeFile(shipped, defaultSettingsFileText());
  std::vector<std::string> problems;
  // The shipped default file alone gives the default address and no problem, since it holds no
  // optional key.
  EXPECT_EQ(loadSettingsFiles({shipped}, &problems).Aria2RpcAddress, d.Aria2RpcAddress);
  EXPECT_TRUE(problems.empty()) << problems.front();

  const struct {
    const char* key;
    // A member pointer, so one loop can check each case's own field.
    std::string Settings::*field;
    const char* value;
    std::string taken;  // what the loader holds afterwards
    bool reported;
  } cases[] = {
      {"Aria2RpcAddress", &Settings::Aria2RpcAddress, "https://aria2.example:6800/jsonrpc",
       "https://aria2.example:6800/jsonrpc", false},
      {"Aria2RpcAddress", &Settings::Aria2RpcAddress, "http://a/\x01", "http://shipped/jsonrpc", true},
      {"Aria2SecretFile", &Settings::Aria2SecretFile, "/home/u/.config/vidorra/密钥", "/home/u/.config/vidorra/密钥",
       false},
      {"Aria2SecretFile", &Settings::Aria2SecretFile, "", "", false},  // empty: no secret, over the shipped file
      {"Aria2Directory", &Settings::Aria2Directory, "/home/u/下载", "/home/u/下载", false},
      {"Aria2Directory", &Settings::Aria2Directory, "\xFF\xFE", "/shipped", true},
      {"Aria2PlainHttpConfirmed", &Settings::Aria2PlainHttpConfirmed, "http://10.0.0.2:6800/jsonrpc",
       "http://10.0.0.2:6800/jsonrpc", false},
      {"WatchClipboard", &Settings::WatchClipboard, "1", "1", false},
      {"WatchClipboard", &Settings::WatchClipboard, "0", "0", false},
  };
  // The shipped file now sets the optional keys too. Each case then shows the own file's value
  // winning, or a bad own value leaving the shipped one in place.
  writeFile(shipped, defaultSettingsFileText() +
                         "Aria2RpcAddress=http://shipped/jsonrpc\nAria2SecretFile=/shipped.secret\n"
                         "Aria2Directory=/shipped\nWatchClipboard=1\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The own file sets one key only; the keys it lacks give no line, because the shipped file has
    // them.
    writeFile(own, std::string("[Settings]\n") + c.key + "=" + c.value + "\n");
    problems.clear();
    const Settings s = loadSettingsFiles({shipped, own}, &problems);
    EXPECT_EQ(s.*(c.field), c.taken);
    const bool reported = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.find(std::string("setting ") + c.key + " in " + own) != std::string::npos;
    });
    EXPECT_EQ(reported, c.reported);
    // Exactly one line for a bad value, and none otherwise.
    EXPECT_EQ(problems.size(), c.reported ? 1u : 0u);
  }
  writeFile(own, "[Settings]\nWatchClipboard=yes\n");
  // "yes" is not read as on, even though the shipped file says 1.
  EXPECT_FALSE(watchClipboardOf(loadSettingsFiles({shipped, own}, nullptr)));
  writeFile(own, "[Settings]\nWatchClipboard=1\n");
  EXPECT_TRUE(watchClipboardOf(loadSettingsFiles({shipped, own}, nullptr)));
  std::remove(shipped.c_str());
  std::remove(own.c_str());
}

TEST(Settings, MissingFileGivesDefaultsAndOneLine) {
  std::vector<std::string> problems;
  const Settings s = loadSettingsFile("/nonexistent/settings.ini", &problems);
  EXPECT_EQ(s.MemberSiteBase, defaultSettings().MemberSiteBase);
  ASSERT_EQ(problems.size(), 1u);
  // The one line names the missing file.
  EXPECT_NE(problems[0].find("/nonexistent/settings.ini"), std::string::npos);
}

namespace {

// Sets or clears environment variables for one test and puts them back.
class Environment {
 public:
  using Vars = std::vector<std::pair<const char*, const char*>>;
  // Saves each variable's earlier value, or its absence, before changing it; a nullptr value
  // unsets the variable.
  explicit Environment(const Vars& vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      // Copied into a std::string, because the pointer from getenv may not stay valid once setenv
      // changes the environment.
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
  }
  // Puts every saved variable back, unsetting those that were absent.
  ~Environment() {
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// Where each file is, by the portable marker and the environment.
TEST(Paths, PortableMarkerEnvironmentAndXdgFolders) {
  namespace fs = std::filesystem;
  const fs::path portable = tempPath("paths_portable"), installed = tempPath("paths_installed");
  for (const fs::path& d : {portable, installed}) {
    fs::remove_all(d);
    fs::create_directories(d);
  }
  // An empty file named portable is the marker.
  writeFile((portable / "portable").string(), "");
  // A folder of that name is no marker.
  fs::create_directories(installed / "portable");
  const std::string P = portable.string(), I = installed.string();
  using V = std::vector<std::string>;
  // An empty VIDORRA_SETTINGS counts as unset, a relative XDG folder falls back to HOME, and a
  // HOME with a trailing slash gives no double slash.
  struct Case {
    const char* why;
    Environment::Vars env;
    std::string dir;
    V settings;
    std::string configure, store;
  } cases[] = {
      {"portable: everything beside the program",
       {{"VIDORRA_SETTINGS", nullptr}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
       P,
       V{P + "/settings.ini"},
       P + "/configure.ini",
       P + "/Data.dll"},
      {"installed: the user's files after the shipped settings",
       {{"VIDORRA_SETTINGS", nullptr}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
       I,
       V{I + "/settings.ini", "/cfg/vidorra/settings.ini"},
       "/data/vidorra/configure.ini",
       "/data/vidorra/Data.dll"},
      {"installed without XDG variables: below the home folder",
       {{"VIDORRA_SETTINGS", ""}, {"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", nullptr}, {"HOME", "/home/u"}},
       I,
       V{I + "/settings.ini", "/home/u/.config/vidorra/settings.ini"},
       "/home/u/.local/share/vidorra/configure.ini",
       "/home/u/.local/share/vidorra/Data.dll"},
      {"relative XDG folders are ignored",
       {{"VIDORRA_SETTINGS", nullptr}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "data"}, {"HOME", "/home/u/"}},
       I,
       V{I + "/settings.ini", "/home/u/.config/vidorra/settings.ini"},
       "/home/u/.local/share/vidorra/configure.ini",
       "/home/u/.local/share/vidorra/Data.dll"},
      {"VIDORRA_SETTINGS names the only settings file (installed)",
       {{"VIDORRA_SETTINGS", "/tmp/other.ini"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
       I,
       V{"/tmp/other.ini"},
       "/data/vidorra/configure.ini",
       "/data/vidorra/Data.dll"},
      {"VIDORRA_SETTINGS names the only settings file (portable)",
       {{"VIDORRA_SETTINGS", "/tmp/other.ini"}, {"XDG_CONFIG_HOME", "/cfg"}},
       P,
       V{"/tmp/other.ini"},
       P + "/configure.ini",
       P + "/Data.dll"},
  };
  // Each case's environment lasts for its own iteration only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Environment env(c.env);
    EXPECT_EQ(paths::settingsFiles(c.dir), c.settings);
    // Settings are written to the last file read, the one that overrides the others.
    EXPECT_EQ(paths::settingsWriteFile(c.dir), c.settings.back());
    EXPECT_EQ(paths::configureIniFile(c.dir), c.configure);
    EXPECT_EQ(paths::storeFile(c.dir), c.store);
    // The shipped store is the one beside the program, whatever the environment.
    EXPECT_EQ(paths::shippedStoreFile(c.dir), c.dir + "/Data.dll");
  }
  {
    Environment env(Environment::Vars{{"XDG_CONFIG_HOME", "/cfg"}});
    // The secret file's default place follows XDG_CONFIG_HOME.
    EXPECT_EQ(paths::defaultAria2SecretFile(), "/cfg/vidorra/aria2.secret");
  }
  fs::remove_all(portable);
  fs::remove_all(installed);
}

// The folders on the way to a database are looked at up to the user's home
// folder, which counts itself: what lies above it is the system's. The same
// folder outside the home is refused for an open folder above it.
TEST(Paths, TheWayToADatabaseIsLookedAtUpToTheHomeFolder) {
  test::PlaceFolder dir;
  const std::string home = dir.folder + "/home", data = home + "/data", file = data + "/data.sqlite";
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  // The folder above home is open to everyone's writes, so each result depends only on where the
  // walk stops.
  ASSERT_EQ(::chmod(dir.folder.c_str(), 0777), 0);
  const auto openAbove = [&](const std::string& above) {
    return "its folder " + data + " must be yours alone, and so must " + above +
           " on the way to it: others can write it (mode 0777)";
  };
  {
    Environment env(Environment::Vars{{"HOME", home.c_str()}});
    // With HOME at home, the walk stops there and never looks at the open folder above it.
    EXPECT_EQ(paths::databaseFolderProblem(file), std::nullopt);
    ASSERT_EQ(::chmod(home.c_str(), 0777), 0);
    // An open home folder is reported, since home counts itself.
    EXPECT_EQ(paths::databaseFolderProblem(file), openAbove(home));
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
  }
  // With HOME at "/", no folder on the way is the home, so the walk goes on up to dir.folder and
  // reports it.
  Environment env(Environment::Vars{{"HOME", "/"}});
  EXPECT_EQ(paths::databaseFolderProblem(file), openAbove(dir.folder));
}

// The user's settings file overrides the shipped one key by key.
TEST(Settings, UserFileOverridesTheShippedOneKeyByKey) {
  const std::string shipped = tempPath("layer_shipped.ini"), user = tempPath("layer_user.ini");
  writeFile(shipped, defaultSettingsFileText());
  writeFile(user,
            "[Settings]\n"
            "MemberSiteBase=http://127.0.0.2:20000\n"
            "GuestAccount=\xff\n");  // not UTF-8: the shipped value stays
  std::vector<std::string> problems;
  // Only the refused GuestAccount gives a line; the keys the user file lacks come from the shipped
  // file without one.
  Settings s = loadSettingsFiles({shipped, user}, &problems);
  EXPECT_EQ(s.MemberSiteBase, "http://127.0.0.2:20000");
  EXPECT_EQ(s.catalogueSiteBase, defaultSettings().catalogueSiteBase);
  EXPECT_EQ(s.GuestAccount, defaultSettings().GuestAccount);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("GuestAccount in " + user), std::string::npos) << problems[0];

  // No user file: nothing to report. A key missing everywhere: one line.
  std::string shortened = defaultSettingsFileText();
  // Cuts out the makerImNumber1 line with its '\n': the length runs from the key to the line's
  // end, plus one.
  shortened.erase(shortened.find("makerImNumber1="),
                  shortened.find('\n', shortened.find("makerImNumber1=")) - shortened.find("makerImNumber1=") + 1);
  writeFile(shipped, shortened);
  problems.clear();
  // layer_none.ini is never written, and a missing user file is no problem.
  s = loadSettingsFiles({shipped, tempPath("layer_none.ini")}, &problems);
  EXPECT_EQ(s.MemberSiteBase, defaultSettings().MemberSiteBase);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("makerImNumber1 missing"), std::string::npos) << problems[0];
  // ... unless the user's file sets it.
  writeFile(user, "[Settings]\nmakerImNumber1=42\n");
  problems.clear();
  s = loadSettingsFiles({shipped, user}, &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(s.makerImNumber1, "42");

  // A user "file" that cannot be read is reported and left out.
  std::filesystem::remove(user);
  std::filesystem::create_directories(user);
  problems.clear();
  s = loadSettingsFiles({shipped, user}, &problems);
  EXPECT_EQ(s.MemberSiteBase, defaultSettings().MemberSiteBase);
  // At least one line, the first naming the folder; any other lines are not checked.
  ASSERT_GE(problems.size(), 1u);
  EXPECT_NE(problems[0].find(user), std::string::npos);
  std::filesystem::remove_all(user);
  std::remove(shipped.c_str());
}

// Whose settings are taken. With XDG_CONFIG_HOME in a shared folder,
// another user could plant vidorra/settings.ini there and choose the
// program's addresses (and the secret file whose first line goes to aria2).
// A file or folder of another user, or one others can write, is not taken,
// and the problem names it. Root is the user here; another user's files
// are made by giving them away.
TEST(Settings, FilesAndFoldersOfOtherUsersOrOpenToTheirWritesAreNotTaken) {
  namespace fs = std::filesystem;
  const fs::path base = tempPath("trust");
  // A uid no account uses, counting down from 65533, stands for another user.
  const uid_t other = test::unusedUid();
  const std::string program = (base / "program").string(), cfg = (base / "cfg").string();
  const std::string folder = cfg + "/vidorra", user = folder + "/settings.ini", elsewhere = (base / "kept").string();
  // With VIDORRA_SETTINGS unset, the list is the program's settings file followed by
  // cfg/vidorra/settings.ini.
  Environment env({{"VIDORRA_SETTINGS", nullptr}, {"XDG_CONFIG_HOME", cfg.c_str()}});
  struct Case {
    const char* why;
    bool needsRoot;
    std::function<void()> plant;
    const char* problem;  // nullptr: the user's file is taken
  } cases[] = {
      {"the user's own file", false, [] {}, nullptr},
      {"a file others can write", false, [&] { ::chmod(user.c_str(), 0666); },
       "is not used: others can write it (mode 0666)"},
      {"a file its group can write, the group not the owner's own", true,
       [&] {
         // Root owns the file and the other id is its group; with mode 0664 below, a group that is
         // not the owner's own can write it.
         ASSERT_EQ(::chown(user.c_str(), 0, other), 0);
         ::chmod(user.c_str(), 0664);
       },
       "its group can write it (mode 0664)"},
      {"another user's file", true, [&] { test::giveTo(user, other); }, "it belongs to another user"},
      {"another user's folder", true, [&] { test::giveTo(folder, other); },
       "must be yours alone: it belongs to another user"},
      {"a folder others can write", false, [&] { ::chmod(folder.c_str(), 0777); },
       "must be yours alone: others can write it (mode 0777)"},
      {"another user's link to a folder", true,
       [&] {
         fs::rename(folder, elsewhere);
         fs::create_directory_symlink(elsewhere, folder);
         // lchown gives away the link itself; the folder it points to stays the user's.
         test::giveTo(folder, other);
       },
       "must be yours alone: it is a symbolic link of another user"},
      {"the user's own link to a folder", false,
       [&] {
         fs::rename(folder, elsewhere);
         fs::create_directory_symlink(elsewhere, folder);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Cases that must give files away run only as root.
    if (c.needsRoot && !test::canActAsOtherUsers()) continue;
    // Each case starts from a fresh layout, so one case's changes never reach the next.
    fs::remove_all(base);
    fs::create_directories(program);
    writeFile(program + "/settings.ini", defaultSettingsFileText());
    fs::create_directories(folder);
    writeFile(user, "[Settings]\nMemberSiteBase=http://planted.example\n");
    c.plant();
    std::vector<std::string> problems;
    // The user file comes later in the list, so when it is taken its MemberSiteBase wins.
    const Settings s = loadSettingsFiles(paths::settingsFiles(program), &problems);
    if (!c.problem) {
      EXPECT_EQ(s.MemberSiteBase, "http://planted.example");
      EXPECT_TRUE(problems.empty()) << problems.front();
      continue;
    }
    EXPECT_EQ(s.MemberSiteBase, defaultSettings().MemberSiteBase);
    ASSERT_EQ(problems.size(), 1u);
    // The single line names the settings file even when the problem lies in its folder.
    EXPECT_NE(problems[0].find(user), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("it is left out"), std::string::npos) << problems[0];
  }
  fs::remove_all(base);
}

// The lock file beside configure.ini (and the settings file) is never
// reached through a link, must be a regular file of the user's own, and is
// removed again; a configure.ini of another user is neither read nor
// replaced.
TEST(Ini, TheLockFileIsNeverFollowedNorLeftBehind) {
  namespace fs = std::filesystem;
  const fs::path dir = tempPath("lock");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "configure.ini").string(), lock = path + ".lock";
  const std::string target = (dir / "elsewhere").string();
  std::string why;
  // With no lock in place, the first write works and creates the file.
  ASSERT_TRUE(ini::writeKey(path, "Data", "RememberPassword", "1", &why)) << why;
  // The lock is removed once the write is done.
  EXPECT_FALSE(fs::exists(lock));

  // A link in the lock's place, pointing at a name that does not exist.
  ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
  EXPECT_FALSE(ini::writeKey(path, "Data", "RememberPassword", "0", &why));
  EXPECT_NE(why.find("the lock file " + lock + " is a symbolic link; it is not followed"), std::string::npos) << why;
  // The link was not followed to create its target.
  EXPECT_FALSE(fs::exists(target)) << "the link's target was made";
  EXPECT_EQ(*ini::readFile(path), "[Data]\r\nRememberPassword=1\r\n");
  fs::remove(lock);

  // A FIFO in the lock's place is refused just as a link is.
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  EXPECT_FALSE(ini::writeKey(path, "Data", "RememberPassword", "0", &why));
  EXPECT_NE(why.find("is not a regular file of your own"), std::string::npos) << why;
  fs::remove(lock);

  if (test::canActAsOtherUsers()) {
    writeFile(lock, "");
    // The lock is a regular file but belongs to another user.
    test::giveTo(lock, test::unusedUid());
    EXPECT_FALSE(ini::writeKey(path, "Data", "RememberPassword", "0", &why));
    EXPECT_NE(why.find("is not a regular file of your own"), std::string::npos) << why;
    fs::remove(lock);
    test::giveTo(path, test::unusedUid());
    // A configure.ini of another user reads as holding no key.
    EXPECT_EQ(ini::readKey(path, "Data", "RememberPassword"), std::nullopt);
    EXPECT_FALSE(ini::writeKey(path, "Data", "RememberPassword", "0", &why));
    EXPECT_NE(why.find(path + " is not used: it belongs to another user"), std::string::npos) << why;
    // The refused write left no lock behind.
    EXPECT_FALSE(fs::exists(lock));
  }
  // Every write after the first was refused, so the first text still stands.
  EXPECT_EQ(*ini::readFile(path), "[Data]\r\nRememberPassword=1\r\n");
  fs::remove_all(dir);
}
