// Links leaving the program, without a page or a window: real addresses
// behind thunder/flashget/qqdl links, the exported form of an address, safe
// file names, the list / aria2 input / JSON files, the
// aria2 settings and secret file, and aria2's JSON-RPC requests and answers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/links/aria2_client.h"
#include "app/links/aria2_rpc.h"
#include "app/links/file_name.h"
#include "app/links/link_export.h"
#include "app/links/real_address.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_folder.h"
#include "web/text/gbk.h"

using namespace vidorra;
using namespace vidorra::links;
using json = nlohmann::json;

namespace {

using vidorra::test::modeOf;
using vidorra::test::readAll;
using Folder = vidorra::test::ScratchFolder;

std::string g(std::string_view utf8) { return gbkFromUtf8(utf8); }

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string thunder(const std::string& inner) { return "thunder://" + encodeBase64("AA" + inner + "ZZ"); }
std::string flashget(const std::string& inner) {
  return "flashget://" + encodeBase64("[FLASHGET]" + inner + "[FLASHGET]");
}
std::string qqdl(const std::string& inner) { return "qqdl://" + encodeBase64(inner); }

}  // namespace

TEST(RealAddress, WrappedLinksDecodeToTheAddressBehindThem) {
  const std::string gbkAddress = "http://h:81/down/1/" + g("第01集") + ".mp4";
  struct Case {
    std::string link;
    std::string real;
    Wrapper wrapper;
  } cases[] = {
      {thunder("http://h/a.mp4"), "http://h/a.mp4", Wrapper::thunder},
      {thunder(gbkAddress), gbkAddress, Wrapper::thunder},
      {flashget("https://h/b.rar"), "https://h/b.rar", Wrapper::flashget},
      {flashget("ftp://h/c") + "&abc123", "ftp://h/c", Wrapper::flashget},  // "&..." ignored
      {qqdl("http://h/d?x=1&y=2"), "http://h/d?x=1&y=2", Wrapper::qqdl},
      {"THUNDER://" + encodeBase64("AAHTTP://H/EZZ"), "HTTP://H/E", Wrapper::thunder},  // any letter case
      // Base64 without its padding.
      {"qqdl://aHR0cDovL2gvZg", "http://h/f", Wrapper::qqdl},
  };
  for (const Case& c : cases) {
    const DecodedLink d = decodeLink(c.link);
    EXPECT_TRUE(d.decoded) << c.link;
    EXPECT_EQ(d.address, c.real) << c.link;
    EXPECT_EQ(d.wrapper, c.wrapper) << c.link;
    EXPECT_EQ(realAddress(c.link), c.real);
  }
}

TEST(RealAddress, LinksThatDoNotDecodeStayAsTheyAre) {
  const std::string cases[] = {
      "thunder://QUFodHRwOi8v%%%",                          // not Base64
      "thunder://QUFodHRwOi8vaC94WlpQ=",                    // impossible length
      "thunder://" + encodeBase64("http://h/noMarkersZZ"),  // no "AA"
      "thunder://" + encodeBase64("AAhttp://h/x"),          // no "ZZ"
      flashget("http://h/x").substr(0, 30),                 // cut off
      "flashget://" + encodeBase64("[FLASHGET]http://h/x"),
      thunder("ed2k://|file|a|1|A|/"),  // not http, https or ftp
      thunder("javascript:alert(1)"),
      thunder("http://"),  // nothing after the scheme
      thunder(""),
      thunder("http://h/a\r\n  dir=/etc"),  // control characters
      thunder(std::string("http://h/a\0b", 12)),
      qqdl("file:///etc/passwd"),
      "thunder://",
      "qqdl://====",
      "ed2k://|file|" + g("第01集") + ".mp4|1|ABC|/",  // not wrapped at all
      "magnet:?xt=urn:btih:0123456789abcdef",
      "http://h/plain.mp4",
      "",
  };
  for (const std::string& link : cases) {
    const DecodedLink d = decodeLink(link);
    EXPECT_FALSE(d.decoded) << link;
    EXPECT_EQ(d.address, link);
  }
}

TEST(RealAddress, HalfAGbkCharacterBecomesAQuestionMark) {
  // A lead byte with no trail byte at the end, and one before an ASCII byte
  // that cannot trail it.
  EXPECT_EQ(realAddress(thunder("http://h/a\xB5")), "http://h/a?");
  EXPECT_EQ(realAddress(qqdl("http://h/\xB5\x0A")), qqdl("http://h/\xB5\x0A"));  // line feed: refused
  EXPECT_EQ(realAddress(qqdl("http://h/\xB5/x")), "http://h/?/x");
  EXPECT_EQ(realAddress(qqdl("http://h/\xFF")), "http://h/?");
}

TEST(RealAddress, Base64) {
  EXPECT_EQ(decodeBase64(""), "");
  EXPECT_EQ(decodeBase64("YQ=="), "a");
  EXPECT_EQ(decodeBase64("YQ"), "a");
  EXPECT_EQ(decodeBase64("YWI="), "ab");
  EXPECT_EQ(decodeBase64("YWJj"), "abc");
  EXPECT_EQ(decodeBase64("YQ="), std::nullopt);       // padding to no multiple of four
  EXPECT_EQ(decodeBase64("Y"), std::nullopt);         // impossible length
  EXPECT_EQ(decodeBase64("YQ==YQ=="), std::nullopt);  // padding inside
  EXPECT_EQ(decodeBase64("YQ==="), std::nullopt);
  EXPECT_EQ(decodeBase64("Y Q=="), std::nullopt);
  for (const std::string s : {"", "a", "ab", "abc", "\xff\x00\x10"}) EXPECT_EQ(decodeBase64(encodeBase64(s)), s);
}

TEST(RealAddress, ExportedFormIsAsciiWithPercentEncodedUtf8) {
  EXPECT_EQ(exportedAddress("http://h/a.mp4?x=1&y=%20"), "http://h/a.mp4?x=1&y=%20");
  EXPECT_EQ(exportedAddress("http://h/" + g("第01集") + ".mp4"), "http://h/%E7%AC%AC01%E9%9B%86.mp4");
  EXPECT_EQ(exportedAddress("ed2k://|file|" + g("集") + "|1|A|/"), "ed2k://|file|%E9%9B%86|1|A|/");
  // Blanks and control characters could split a line of a list or an
  // aria2 input file.
  EXPECT_EQ(exportedAddress("http://h/a b\tc\r\n"), "http://h/a%20b%09c%0D%0A");
  EXPECT_EQ(exportedAddress("http://h/\x7F"), "http://h/%7F");
  // Bytes that are no GBK character: U+FFFD.
  EXPECT_EQ(exportedAddress("http://h/\xFF"), "http://h/%EF%BF%BD");
}

TEST(RealAddress, SchemesAria2Fetches) {
  const std::pair<const char*, bool> cases[] = {
      {"http://h/a", true},
      {"HTTPS://h/a", true},
      {"ftp://h/a", true},
      {"sftp://h/a", true},
      {"ed2k://|file|a|1|A|/", false},
      {"magnet:?xt=urn:btih:00", false},
      {"thunder://QUFa", false},
      {"http:/h", false},
      {"http://", false},
      {"/down/1.mp4", false},
      {"", false},
  };
  for (const auto& [address, fetches] : cases) EXPECT_EQ(aria2CanFetch(address), fetches) << address;
  EXPECT_EQ(schemeOf("ED2K://|x"), "ed2k");
  EXPECT_EQ(schemeOf("magnet:?x"), "magnet");
  EXPECT_EQ(schemeOf("1http://x"), "");
  EXPECT_EQ(schemeOf("no scheme"), "");
}

TEST(FileNames, HostileNamesAreMadeSafeOrLeftOut) {
  std::string fourKb;
  while (fourKb.size() < 4096) fourKb += g("超长文件名");
  struct Case {
    std::string name;  // GBK
    std::optional<std::string> file;
  } cases[] = {
      {g("第01集.mp4"), "第01集.mp4"},
      {"../../etc/passwd", "_._etc_passwd"},
      {"..", std::nullopt},
      {"...", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"/", "_"},
      {"a\\b/c.mp4", "a_b_c.mp4"},
      {"a..b...c", "a.b.c"},
      {".hidden.mp4", "hidden.mp4"},
      {" . name.mp4 ", "name.mp4"},
      {"tab\tand\x01"
       "bell\x7F.mp4",
       "tabandbell.mp4"},
      {"line\r\n  dir=/etc", "line  dir=_etc"},
      {g("半个字") + "\xB5", "半个字"},  // half a GBK character at the end
      {"\xFF\xFF", std::nullopt},
      // Never taken for an option by whoever reads the name.
      {"-rf.mp4", "_-rf.mp4"},
      {"--help", "_--help"},
      {" -x", "_-x"},
      {"..-x", "_-x"},
      {"a-b", "a-b"},
  };
  for (const Case& c : cases) EXPECT_EQ(safeFileName(c.name), c.file) << utf8FromGbk(c.name);

  // Long names are cut to 200 bytes, after the last whole character, so
  // that aria2's ".aria2" and ".1" still fit in the file system's 255.
  const std::string x199(199, 'x'), x200(200, 'x');
  const struct {
    std::string name;  // GBK
    std::string file;
  } lengths[] = {
      {x200, x200},
      {x200 + "y", x200},
      {std::string(250, 'x'), x200},
      {std::string(255, 'x') + ".mp4", x200},
      {"-" + x200, "_-" + std::string(198, 'x')},
      {fourKb, utf8FromGbk(fourKb).substr(0, 198)},                // 66 characters of 3 bytes
      {"a" + fourKb, "a" + utf8FromGbk(fourKb).substr(0, 198)},    // 199: the 200th byte is inside a character
      {"ab" + fourKb, "ab" + utf8FromGbk(fourKb).substr(0, 198)},  // exactly 200
      {x199 + " " + fourKb, x199},                                 // a blank left at the cut goes
  };
  for (const auto& c : lengths) {
    const auto name = safeFileName(c.name);
    ASSERT_TRUE(name) << c.name.size();
    EXPECT_EQ(*name, c.file) << c.name.size();
    EXPECT_LE(name->size(), 200u);
  }
}

TEST(Export, ListAria2InputAndJsonFiles) {
  const std::vector<ExportLink> links = {
      {g("第01集.mp4          | 1 MB"), g("第01集.mp4"), thunder("http://h/down/1/" + g("第01集") + ".mp4")},
      {"x", "../x.rar", "ed2k://|file|x.rar|1|A|/"},
      {"y", "..", "http://h/down/2/y"},
      {"z", "z", "magnet:?xt=urn:btih:00"},
  };
  EXPECT_EQ(plainListText(links),
            "http://h/down/1/%E7%AC%AC01%E9%9B%86.mp4\n"
            "ed2k://|file|x.rar|1|A|/\n"
            "http://h/down/2/y\n"
            "magnet:?xt=urn:btih:00\n");
  EXPECT_EQ(aria2InputText(links),
            "http://h/down/1/%E7%AC%AC01%E9%9B%86.mp4\n"
            "  out=第01集.mp4\n"
            "# ed2k://|file|x.rar|1|A|/\n"
            "http://h/down/2/y\n"  // no safe name: aria2 picks its own
            "# magnet:?xt=urn:btih:00\n");
  const json doc = json::parse(linksJsonText(links));
  ASSERT_EQ(doc.size(), 4u);
  EXPECT_EQ(doc[0], (json{{"item", "第01集.mp4          | 1 MB"},
                          {"name", "第01集.mp4"},
                          {"address", utf8FromGbk(links[0].address)},
                          {"real", "http://h/down/1/%E7%AC%AC01%E9%9B%86.mp4"}}));
  EXPECT_EQ(doc[1]["real"], "ed2k://|file|x.rar|1|A|/");
  EXPECT_EQ(exportText(ExportFormat::aria2, links), aria2InputText(links));
  EXPECT_EQ(exportFormatNamed("json"), ExportFormat::json);
  EXPECT_EQ(exportFormatNamed("xml"), std::nullopt);
  EXPECT_EQ(plainListText({}), "");
  EXPECT_EQ(linksJsonText({}), "[]\n");
}

TEST(Aria2Settings, ReadAndWrittenBesideTheOtherSettings) {
  Folder f;
  const std::string path = f / "settings.ini";
  EXPECT_EQ(aria2::loadSettings(path), aria2::Settings{});  // no file: the defaults
  EXPECT_EQ(aria2::Settings{}.rpcAddress, "http://127.0.0.1:6800/jsonrpc");
  { std::ofstream(path) << "; comment\n[Settings]\ncatalogueSiteBase=http://c\nAria2Directory=/old\n[Other]\nx=1\n"; }
  const aria2::Settings s{"http://10.1.2.3:6800/jsonrpc", "/home/u/.config/vidorra/aria2.secret", "/home/u/下载"};
  std::string error;
  ASSERT_TRUE(aria2::saveSettings(path, s, &error)) << error;
  EXPECT_EQ(aria2::loadSettings(path), s);
  const std::string text = readAll(path);
  EXPECT_EQ(text.rfind("; comment\n[Settings]\ncatalogueSiteBase=http://c\nAria2Directory=/home/u/下载\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("[Other]\nx=1\n"), std::string::npos);

  // A line break would add lines of its own to the file.
  aria2::Settings bad = s;
  bad.directory = "/x\n[Settings]\nAria2RpcAddress=http://evil";
  EXPECT_FALSE(aria2::saveSettings(path, bad, &error));
  EXPECT_EQ(readAll(path), text);

  { std::ofstream(path) << "[Settings]\nAria2RpcAddress=\xFF\xFE\nAria2SecretFile=/s\n"; }
  const aria2::Settings read = aria2::loadSettings(path);
  EXPECT_EQ(read.rpcAddress, aria2::Settings{}.rpcAddress);  // not UTF-8: the default
  EXPECT_EQ(read.secretFile, "/s");

  EXPECT_TRUE(aria2::isRpcAddress("http://127.0.0.1:6800/jsonrpc"));
  EXPECT_TRUE(aria2::isRpcAddress("HTTPS://server/jsonrpc"));
  for (const char* a : {"", "127.0.0.1:6800/jsonrpc", "ftp://h/", "http://", "http:///x", "http://h/a b", "ws://h/"})
    EXPECT_FALSE(aria2::isRpcAddress(a)) << a;

  // Where the person agreed to send the secret over plain http is kept;
  // the key is not added to files that never had it.
  aria2::Settings confirmed = s;
  confirmed.plainHttpConfirmed = s.rpcAddress;
  ASSERT_TRUE(aria2::saveSettings(path, confirmed, &error)) << error;
  EXPECT_EQ(aria2::loadSettings(path), confirmed);
  EXPECT_TRUE(aria2::loadSettings(path).plainHttpConfirmedFor("http://10.1.2.3:6800/jsonrpc"));
  EXPECT_FALSE(aria2::loadSettings(path).plainHttpConfirmedFor("http://10.1.2.4:6800/jsonrpc"));
  ASSERT_TRUE(aria2::saveSettings(path, s, &error)) << error;
  EXPECT_EQ(aria2::loadSettings(path), s);
  const std::string fresh = f / "fresh.ini";
  ASSERT_TRUE(aria2::saveSettings(fresh, s, &error)) << error;
  EXPECT_EQ(readAll(fresh).find("Aria2PlainHttpConfirmed"), std::string::npos);
}

TEST(Aria2Settings, PlainHttpToAnotherMachineIsToldApartFromLoopbackAndHttps) {
  const struct {
    const char* address;
    bool inClear;
  } cases[] = {
      {"http://127.0.0.1:6800/jsonrpc", false},
      {"http://127.255.3.4:6800/jsonrpc", false},
      {"http://localhost:6800/jsonrpc", false},
      {"HTTP://LocalHost/jsonrpc", false},
      {"http://[::1]:6800/jsonrpc", false},
      {"http://[0:0:0:0:0:0:0:1]/jsonrpc", false},
      {"http://user:pw@127.0.0.1:6800/jsonrpc", false},
      {"https://192.168.1.5:6800/jsonrpc", false},
      {"https://aria2.example/jsonrpc", false},
      {"http://192.168.1.5:6800/jsonrpc", true},
      {"http://aria2.example/jsonrpc", true},
      {"http://[::2]:6800/jsonrpc", true},
      {"http://[::ffff:127.0.0.1]/jsonrpc", true},
      {"http://128.0.0.1/jsonrpc", true},
      {"http://0.0.0.0:6800/jsonrpc", true},
      // Other spellings of loopback are not trusted: readers differ on them.
      {"http://127.1/jsonrpc", true},
      {"http://0177.0.0.1/jsonrpc", true},
      {"http://2130706433/jsonrpc", true},
      {"http://127.0.0.1.evil.example/jsonrpc", true},
      {"http://localhost.evil.example/jsonrpc", true},
      {"http://localhost./jsonrpc", true},
      // The host is after the user part and before the path, query or fragment.
      {"http://127.0.0.1@evil.example/jsonrpc", true},
      {"http://127.0.0.1:6800@evil.example/jsonrpc", true},
      {"http://a@127.0.0.1@evil.example/", true},
      {"http://evil.example#@127.0.0.1/", true},
      {"http://evil.example?@127.0.0.1/", true},
      {"http://evil.example/@127.0.0.1/", true},
      {"http://[::1/jsonrpc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(aria2::isPlainHttpToAnotherHost(c.address), c.inClear) << c.address;
}

TEST(Aria2Secret, OnlyAFileOfTheUsersOwnThatNobodyElseMayRead) {
  Folder f;
  const std::string path = f / "nested/folder/aria2.secret";
  std::string error;
  ASSERT_TRUE(aria2::writeSecretFile(path, "s3cret token", &error)) << error;
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(f / "nested/folder"), 0700u);
  EXPECT_EQ(readAll(path), "s3cret token\n");
  aria2::SecretRead r = aria2::readSecretFile(path);
  EXPECT_EQ(r.problem, aria2::SecretProblem::none);
  EXPECT_EQ(r.secret, "s3cret token");

  EXPECT_FALSE(aria2::writeSecretFile(path, "two\nlines", &error));
  EXPECT_EQ(readAll(path), "s3cret token\n");

  EXPECT_EQ(aria2::readSecretFile("").secret, std::nullopt);  // no file: no secret
  EXPECT_EQ(aria2::readSecretFile("").problem, aria2::SecretProblem::none);

  const std::string other = f / "other.secret";
  const auto write = [&](const std::string& text, mode_t mode) {
    std::ofstream(other, std::ios::trunc) << text;
    ::chmod(other.c_str(), mode);
  };
  write("first\r\nsecond\n", 0600);
  EXPECT_EQ(aria2::readSecretFile(other).secret, "first");
  write("s", 0644);
  r = aria2::readSecretFile(other);
  EXPECT_EQ(r.problem, aria2::SecretProblem::openToOthers);
  EXPECT_EQ(r.detail, "0644");
  EXPECT_EQ(r.secret, std::nullopt);
  write("s", 0620);
  EXPECT_EQ(aria2::readSecretFile(other).problem, aria2::SecretProblem::openToOthers);
  write("\nsecond", 0400);
  EXPECT_EQ(aria2::readSecretFile(other).problem, aria2::SecretProblem::empty);
  write(std::string(5000, 'x'), 0600);
  EXPECT_EQ(aria2::readSecretFile(other).problem, aria2::SecretProblem::tooLong);
  EXPECT_EQ(aria2::readSecretFile(f / "missing").problem, aria2::SecretProblem::cannotOpen);
  EXPECT_EQ(aria2::readSecretFile(f.path).problem, aria2::SecretProblem::notAFile);
  const std::string fifo = f / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(aria2::readSecretFile(fifo).problem, aria2::SecretProblem::notAFile);  // and no hang
  if (::geteuid() == 0) {
    write("s", 0600);
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    EXPECT_EQ(aria2::readSecretFile(other).problem, aria2::SecretProblem::notOwned);
  }

  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(aria2::defaultSecretFilePath(), "/cfg/vidorra/aria2.secret");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(aria2::defaultSecretFilePath(), "/home/u/.config/vidorra/aria2.secret");
  ::unsetenv("XDG_CONFIG_HOME");
}

// The connection every send and question to aria2 starts from: the
// settings with the command line's or the dialog's values in their place,
// then the address, the secret file and the plain-http rule in that order.
TEST(Aria2Connection, FromSettingsWithOverridesOrTheFirstProblem) {
  Folder f;
  const std::string settingsPath = f / "settings.ini";
  const std::string secretPath = f / "aria2.secret";
  const std::string openSecret = f / "open.secret";
  std::string error;
  ASSERT_TRUE(aria2::writeSecretFile(secretPath, "tok", &error)) << error;
  std::ofstream(openSecret) << "tok\n";
  ::chmod(openSecret.c_str(), 0644);
  const std::string remote = "http://10.9.8.7:6800/jsonrpc";
  using P = aria2::ConnectionProblem;
  const struct {
    const char* name;
    std::string settings;  // lines of [Settings]
    aria2::ConnectionOverrides overrides;
    P problem;
    std::string address;
    std::optional<std::string> secret;
    bool plainHttpAllowed;
  } cases[] = {
      {"no settings: aria2 on this machine, no secret",
       "",
       {},
       P::none,
       "http://127.0.0.1:6800/jsonrpc",
       std::nullopt,
       false},
      {"the settings' address, secret and folder",
       "Aria2RpcAddress=https://a:6800/jsonrpc\nAria2SecretFile=" + secretPath + "\nAria2Directory=/dl\n",
       {},
       P::none,
       "https://a:6800/jsonrpc",
       "tok",
       false},
      {"the command line wins",
       "Aria2RpcAddress=https://a:6800/jsonrpc\nAria2SecretFile=" + openSecret + "\n",
       {"http://127.0.0.1:7000/jsonrpc", secretPath, std::nullopt, "/cli", false},
       P::none,
       "http://127.0.0.1:7000/jsonrpc",
       "tok",
       false},
      {"a typed secret wins over a bad file",
       "Aria2SecretFile=" + openSecret + "\n",
       {std::nullopt, std::nullopt, "typed", std::nullopt, false},
       P::none,
       "http://127.0.0.1:6800/jsonrpc",
       "typed",
       false},
      {"not an http address",
       "Aria2RpcAddress=ftp://a/\nAria2SecretFile=" + openSecret + "\n",
       {},
       P::badAddress,
       "ftp://a/",
       std::nullopt,
       false},
      {"a secret file others may read",
       "Aria2SecretFile=" + openSecret + "\n",
       {},
       P::secretFile,
       "http://127.0.0.1:6800/jsonrpc",
       std::nullopt,
       false},
      {"a secret in clear to another machine",
       "Aria2RpcAddress=" + remote + "\nAria2SecretFile=" + secretPath + "\n",
       {},
       P::plainHttp,
       remote,
       "tok",
       false},
      {"... agreed in the settings",
       "Aria2RpcAddress=" + remote + "\nAria2SecretFile=" + secretPath + "\nAria2PlainHttpConfirmed=" + remote + "\n",
       {},
       P::none,
       remote,
       "tok",
       true},
      {"... allowed by the command line",
       "Aria2RpcAddress=" + remote + "\nAria2SecretFile=" + secretPath + "\n",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
       P::none,
       remote,
       "tok",
       true},
      {"no secret: plain http is fine", "Aria2RpcAddress=" + remote + "\n", {}, P::none, remote, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(settingsPath, std::ios::trunc) << "[Settings]\n" << c.settings;
    const aria2::Connection got = aria2::connectionFromSettings({settingsPath}, c.overrides);
    EXPECT_EQ(got.problem, c.problem);
    EXPECT_EQ(got.ok(), c.problem == P::none);
    EXPECT_EQ(got.options.rpcAddress, c.address);
    EXPECT_EQ(got.options.secret, c.secret);
    EXPECT_EQ(got.options.plainHttpAllowed, c.plainHttpAllowed);
    if (c.problem == P::secretFile) {
      EXPECT_EQ(got.secretFile, openSecret);
      EXPECT_EQ(got.secretRead.problem, aria2::SecretProblem::openToOthers);
    }
  }
  std::ofstream(settingsPath, std::ios::trunc) << "[Settings]\nAria2Directory=/dl\n";
  EXPECT_EQ(aria2::connectionFromSettings({settingsPath}).options.directory, "/dl");
  EXPECT_EQ(aria2::connectionFromSettings({settingsPath}, {std::nullopt, std::nullopt, std::nullopt, "/cli", false})
                .options.directory,
            "/cli");
}

TEST(Aria2Rpc, AddUriRequests) {
  const json withSecret = json::parse(aria2::addUriRequest("vidorra-1", "s3", "http://h/a", "第01集.mp4", "/dl"));
  EXPECT_EQ(withSecret, (json{{"jsonrpc", "2.0"},
                              {"id", "vidorra-1"},
                              {"method", "aria2.addUri"},
                              {"params", {"token:s3", {"http://h/a"}, {{"out", "第01集.mp4"}, {"dir", "/dl"}}}}}));
  const json plain = json::parse(aria2::addUriRequest("2", std::nullopt, "http://h/b", std::nullopt, std::nullopt));
  EXPECT_EQ(plain["params"], (json{{"http://h/b"}, json::object()}));
  // A secret with quotes or backslashes stays one JSON string.
  const json odd = json::parse(aria2::requestText("3", "aria2.getVersion", "a\"b\\c"));
  EXPECT_EQ(odd["params"], (json{"token:a\"b\\c"}));
}

TEST(Aria2Rpc, Answers) {
  using Kind = aria2::Answer::Kind;
  struct Case {
    std::string body;
    Kind kind;
    std::string message;
  } cases[] = {
      {R"({"id":"v-1","jsonrpc":"2.0","result":"2089b05ecca3d829"})", Kind::result, ""},
      {R"({"id":"v-1","jsonrpc":"2.0","error":{"code":1,"message":"Unauthorized"}})", Kind::error, "Unauthorized"},
      {R"({"id":null,"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error."}})", Kind::error, "Parse error."},
      {R"({"id":"v-2","jsonrpc":"2.0","result":"x"})", Kind::malformed, "the answer is for another request"},
      {R"({"id":"v-2","jsonrpc":"2.0","error":{"code":1,"message":"x"}})", Kind::malformed,
       "the answer is for another request"},
      {R"({"id":"v-1","result":"x"})", Kind::malformed, "the answer is not JSON-RPC 2.0"},
      {R"({"id":"v-1","jsonrpc":"2.0"})", Kind::malformed, "the answer has neither a result nor an error"},
      {R"({"id":"v-1","jsonrpc":"2.0","error":"bad"})", Kind::malformed, "the error answer has no code"},
      {R"([{"id":"v-1","jsonrpc":"2.0","result":"x"}])", Kind::malformed, "the answer is not a JSON object"},
      {"<html>busy</html>", Kind::malformed, "the answer is not JSON"},
      {"", Kind::malformed, "empty answer"},
      // Nesting past a few levels is refused before a tree is built: a
      // copy or destruction of 200,000 levels would overflow the stack.
      {std::string(100000, '['), Kind::malformed, "the answer is nested more than 8 levels deep"},
      {R"({"id":"v-1","jsonrpc":"2.0","result":)" + std::string(200000, '[') + "1" + std::string(200000, ']') + "}",
       Kind::malformed, "the answer is nested more than 8 levels deep"},
      {R"({"id":"v-1","jsonrpc":"2.0","error":{"code":1,"message":"x","data":)" + repeated(R"({"a":)", 200000) + "1" +
           std::string(200000, '}') + "}}",
       Kind::malformed, "the answer is nested more than 8 levels deep"},
      {R"({"id":"v-1","jsonrpc":"2.0","result":[[[[[[["deep enough"]]]]]]]})", Kind::result, ""},
      {R"({"id":"v-1","jsonrpc":"2.0","result":[[[[[[[["too deep"]]]]]]]]})", Kind::malformed,
       "the answer is nested more than 8 levels deep"},
  };
  for (const Case& c : cases) {
    const aria2::Answer a = aria2::parseAnswer(c.body, "v-1");
    EXPECT_EQ(a.kind, c.kind) << c.body.substr(0, 80);
    EXPECT_EQ(a.message, c.message) << c.body.substr(0, 80);
  }
  // Only the download id is kept of a result.
  EXPECT_EQ(aria2::parseAnswer(cases[0].body, "v-1").gid, "2089b05ecca3d829");
  EXPECT_EQ(aria2::parseAnswer(R"({"id":"v-1","jsonrpc":"2.0","result":"x"})", "v-1").gid, "");
  EXPECT_EQ(aria2::parseAnswer(R"({"id":"v-1","jsonrpc":"2.0","result":["2089b05ecca3d829"]})", "v-1").gid, "");
  EXPECT_TRUE(aria2::isUnauthorized(aria2::parseAnswer(cases[1].body, "v-1")));
  EXPECT_FALSE(aria2::isUnauthorized(aria2::parseAnswer(cases[2].body, "v-1")));
  EXPECT_TRUE(aria2::isGid("2089b05ecca3d829"));
  EXPECT_TRUE(aria2::isGid("2089B05ECCA3D829"));
  EXPECT_FALSE(aria2::isGid("2089b05ecca3d82"));
  EXPECT_FALSE(aria2::isGid("2089b05ecca3d82g"));
  EXPECT_FALSE(aria2::isGid("OK"));
}

TEST(Links, AnyBytesGiveSafeNamesAndPrintableAddresses) {
  // Random names and links (GBK lead bytes, dots, slashes, control bytes
  // and wrapper prefixes mixed in): whatever a page sends, a file name has
  // no separator, no "..", no control character, no leading dot or dash
  // and at most 200 bytes, and an exported address is printable ASCII
  // without blanks.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const char pieces[] = {'.', '/',    '\\',   '\0',   '\n',   '\r',   '\t',   ' ',    'a',   'Z',
                         '%', '\x7F', '\x80', '\x81', '\xB5', '\xFE', '\xFF', '\x40', '\xA1'};
  const std::string prefixes[] = {"", "thunder://", "flashget://", "qqdl://", "http://", "ed2k://"};
  for (int round = 0; round < 20000; ++round) {
    std::string s = prefixes[next() % std::size(prefixes)];
    const std::size_t length = next() % (round % 100 == 0 ? 4000 : 40);
    for (std::size_t i = 0; i < length; ++i)
      s += next() % 3 == 0 ? static_cast<char>(next() & 0xFF) : pieces[next() % std::size(pieces)];
    if (next() % 4 == 0) s = prefixes[1 + next() % 3] + encodeBase64(next() % 2 ? "AA" + s + "ZZ" : s);

    if (const auto name = safeFileName(s)) {
      ASSERT_FALSE(name->empty());
      ASSERT_LE(name->size(), kMaxFileNameBytes);
      ASSERT_EQ(name->find_first_of(std::string("/\\\0", 3)), std::string::npos) << *name;
      ASSERT_EQ(name->find(".."), std::string::npos) << *name;
      ASSERT_NE(name->front(), '.');
      ASSERT_NE(name->front(), '-');
      for (const char c : *name) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << *name;
      ASSERT_EQ(utf8FromGbk(gbkFromUtf8(*name)), *name);  // whole UTF-8 characters
    }
    const std::string real = realAddress(s);
    const std::string exported = exportedAddress(real);
    for (const char c : exported) ASSERT_TRUE(c > 0x20 && c < 0x7F) << exported;
    if (decodeLink(s).decoded) {
      ASSERT_TRUE(aria2CanFetch(exported)) << exported;
    }
  }
}
