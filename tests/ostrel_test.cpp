// Ostrel.so loaded the way the program loads it: dlopen from the program
// directory, every export bound by the GBK bytes of its name with dlsym.
// It signs in against the real demo member site on loopback, and against a
// recording test server where the exact bytes on the wire or an unusual
// answer matter. This program also links its own copy of the web layer, as
// the program does, to show that the library's sign-in cookies reach it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo_process.h"
#include "tests/support/raw_http_server.h"
#include "web/http/visit_page.h"
#include "web/text/convert.h"
#include "web/text/gbk.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Defined only when the compiler reports AddressSanitizer through __SANITIZE_ADDRESS__. It enables
// the checks that released copies have become poisoned memory.
#define OSTREL_TEST_SEES_FREES 1
#endif

using namespace vidorra;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

namespace {

// Loaded from the program directory, the same place the program loads it from.
const std::string kLibraryPath = std::string(VIDORRA_PROGRAM_DIR) + "/Ostrel.so";

// These targets are compared exactly by requestsFor and used as route keys on the recording
// server.
const std::string kLoginTarget = "/home/index.php?r=member/index/login";
const std::string kHomeTarget = "/home/index.php";
const std::string kWelcomeTarget = "/home/index.php?r=member/index/welcome";
const std::string kLogoutTarget = "/home/index.php?r=member/index/logout";

// With RTLD_NOLOAD, dlopen returns a handle only if the library is already in the process, and
// never loads it. The extra reference that call takes is dropped again at once.
bool loaded() {
  void* h = ::dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  ::dlclose(h);
  return true;
}

// A text handed out by the library, or nothing for a null pointer.
std::optional<std::string> text(const char* p) {
  if (p == nullptr) return std::nullopt;
  return std::string(p);
}
// Returns an optional so the result compares directly with what text() gives back.
std::optional<std::string> gbk(const char* utf8) { return gbkFromUtf8(utf8); }

// Holds one dlopen handle and a typed pointer for each bound export. Copying is deleted because
// each copy would dlclose the same handle in its destructor.
class Ostrel {
 public:
  using SignIn = const char* (*)(const char*, const char*, const char*);
  using Getter = const char* (*)();
  using SignOut = std::int32_t (*)();

  Ostrel() = default;
  Ostrel(const Ostrel&) = delete;
  Ostrel& operator=(const Ostrel&) = delete;
  ~Ostrel() { close(); }

  // Points the library at a settings file, loads it and binds the nine
  // exports (names spelled in UTF-8 here and converted, so a wrong byte in
  // the library's labels shows as a failed dlsym). Empty on success.
  std::string open(const std::string& settingsPath) {
    ::setenv("VIDORRA_SETTINGS", settingsPath.c_str(), 1);
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here. RTLD_LOCAL
    // keeps the library's symbols out of the global lookup scope.
    handle_ = ::dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) return std::string("dlopen: ") + ::dlerror();
    std::string missing;
    // The generic lambda takes its pointer type from the field it is given. Each failed lookup is
    // appended by its UTF-8 name, so one message lists every missing export instead of only the
    // first.
    const auto bind = [&](auto& fn, const char* utf8Name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle_, gbkFromUtf8(utf8Name).c_str()));
      if (fn == nullptr) missing += std::string(" ") + utf8Name;
    };
    bind(signIn, "登录官方网");
    bind(status, "登录返回信息_C");
    bind(message, "返回内容_C");
    bind(userName, "当前用户_C");
    bind(memberNumber, "会员ID_C");
    bind(permissionGroup, "当前权限组_C");
    bind(lastAddress, "上次登录IP_C");
    bind(avatarAddress, "返回头像地址_C");
    bind(signOut, "POST提交_X");
    return missing.empty() ? std::string() : "missing exports:" + missing;
  }

  // Clearing the handle makes a second close a no-op; TearDown closes again after tests that
  // already closed.
  void close() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
  }

  void* handle() const { return handle_; }

  // The seven text getters in a fixed order, without signIn and signOut, for loops that check them
  // all alike.
  std::vector<Getter> getters() const {
    return {status, message, userName, memberNumber, permissionGroup, lastAddress, avatarAddress};
  }

  SignIn signIn = nullptr;
  Getter status = nullptr;
  Getter message = nullptr;
  Getter userName = nullptr;
  Getter memberNumber = nullptr;
  Getter permissionGroup = nullptr;
  Getter lastAddress = nullptr;
  Getter avatarAddress = nullptr;
  SignOut signOut = nullptr;

 private:
  void* handle_ = nullptr;
};

// mkdtemp replaces the X's in place and creates the directory. If that fails, /tmp is used
// instead.
std::string tempDir() {
  char tmpl[] = "/tmp/vidorra-ostrel-test-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return "/tmp";
  return tmpl;
}

// Binary and trunc make the file hold exactly these bytes, replacing any earlier content.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The body of a recorded request.
std::string bodyOf(const std::string& request) {
  // Everything after the first blank line; a request without a blank line has an empty body.
  const auto end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// The recorded requests for one target, in arrival order.
std::vector<std::string> requestsFor(const RawHttpServer& server, const std::string& target) {
  std::vector<std::string> out;
  for (const std::string& r : server.requests()) {
    const auto space = r.find(' ');
    if (space != std::string::npos && r.compare(space + 1, target.size() + 1, target + " ") == 0) out.push_back(r);
  }
  return out;
}

// Every test starts from a freshly loaded library and unloads it at the
// end; unloading must really take the library out of the process.
class OstrelTest : public ::testing::Test {
 protected:
  // The check needs the library's reference count back at zero, so no test may keep another handle
  // open.
  void TearDown() override {
    lib.close();
    EXPECT_FALSE(loaded()) << "dlclose left Ostrel.so loaded";
  }
  // The library must not be loaded already, so that each open reads the settings file afresh.
  void load(const std::string& settingsPath) {
    ASSERT_FALSE(loaded());
    ASSERT_EQ(lib.open(settingsPath), "");
  }
  Ostrel lib;
};

// ---------------------------------------------------------------------------
// Against the demo member site.

vidorra::test::DemoSites* g_demo = nullptr;

// Starts the demo sites once per suite; every test then loads the library against their settings
// file.
class OstrelOnDemo : public OstrelTest {
 protected:
  static void SetUpTestSuite() {
    g_demo = new vidorra::test::DemoSites(VIDORRA_DEMO_SITES);
    ASSERT_TRUE(g_demo->running()) << g_demo->error;
    // A starts-with check that pins the member site to the loopback host, as the file's opening
    // comment describes.
    ASSERT_EQ(g_demo->memberBase.rfind("http://127.0.0.2:", 0), 0u) << g_demo->memberBase;
  }
  static void TearDownTestSuite() {
    delete g_demo;
    g_demo = nullptr;
  }
  void SetUp() override { load(g_demo->settingsPath); }
  const std::string& base() const { return g_demo->memberBase; }
  // For example, 10005 gives base() + "/home/uploads/avatar/10005.jpg".
  std::string avatarOf(int number) const { return base() + "/home/uploads/avatar/" + std::to_string(number) + ".jpg"; }
};

// One demo-site account with the number, level and avatar the site is expected to report for it.
struct Member {
  const char* account;  // UTF-8
  const char* password;
  int number;
  int level;
  bool avatar;
};

// Covers every level from 1 to 8, a GBK account name, a password holding "&" and "=", a member
// without an avatar and one with two tables.
const Member kMembers[] = {
    {"vguest", "603981", 10000, 1, true},       {"vmember1", "lv1pass", 10001, 1, true},
    {"vmember2", "lv2pass", 10002, 2, true},    {"vmember3", "lv3pass", 10003, 3, true},
    {"vmember4", "lv4pass", 10004, 4, true},    {"vmember5", "lv5pass", 10005, 5, true},
    {"vmember6", "lv6pass", 10006, 6, true},    {"vmember7", "lv7pass", 10007, 7, true},
    {"vmember8", "lv8pass", 10008, 8, true},    {"影音达人", "yyd2026", 10024, 7, true},
    {"vsymbol", "a&b=c", 10025, 2, true},       {"vnoavatar", "nopic555", 10020, 5, false},
    {"vtwotables", "twice666", 10021, 6, true},  // its own table comes first
};

TEST_F(OstrelOnDemo, SignsInAtEveryLevelAndReadsTheMemberData) {
  const std::regex address(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");
  // All members are signed in and out in turn in one loaded library, so each sign-in must fully
  // replace the previous member's fields.
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.account);
    // The library takes GBK input, so the UTF-8 account is converted first and compared in GBK
    // afterwards.
    const std::string account = gbkFromUtf8(m.account);
    // Whatever check code the caller passes, the configured one is sent.
    const char* result = lib.signIn(account.c_str(), m.password, "not-the-check-code");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result), "读取成功"_gbk);
    EXPECT_EQ(text(lib.status()), "读取成功"_gbk);
    EXPECT_EQ(text(lib.message()), "登录成功！"_gbk);
    EXPECT_EQ(text(lib.userName()), account);
    EXPECT_EQ(text(lib.memberNumber()), std::to_string(m.number));
    EXPECT_EQ(text(lib.permissionGroup()), std::to_string(m.level));
    const auto ip = text(lib.lastAddress());
    ASSERT_TRUE(ip.has_value());
    EXPECT_TRUE(std::regex_match(*ip, address)) << *ip;
    // A member without an avatar gets the bare site base as the address.
    EXPECT_EQ(text(lib.avatarAddress()), m.avatar ? avatarOf(m.number) : base());
    // Each sign-out must succeed, so the next member starts without the earlier session.
    EXPECT_EQ(lib.signOut(), 1);
  }
}

TEST_F(OstrelOnDemo, RejectedSignInsKeepTheMemberFieldsAndSetTheSitesMessage) {
  struct Case {
    const char* account;
    const char* password;
  };
  const Case cases[] = {
      {"vmember4", "wrong"},     // wrong password
      {"vlocked", "locked777"},  // locked account
      {"nobody", "lv1pass"},     // unknown account
      {"vsymbol", "a"},          // "a&b=c" cut at "&" would send this
      {"vmember4", "LV4PASS"},   // passwords are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account) + " / " + c.password);
    const char* result = lib.signIn(c.account, c.password, "");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result), "登录失败"_gbk);
    EXPECT_EQ(text(lib.status()), "登录失败"_gbk);
    EXPECT_EQ(text(lib.message()), "用户名或密码错误，或者您的账户已被锁定！"_gbk);
    // Not signed in: the home page shows no avatar.
    EXPECT_EQ(text(lib.avatarAddress()), base());
    // The library is fresh in this test, so these getters have never been set and stay null
    // through every rejection.
    for (Ostrel::Getter g : {lib.userName, lib.memberNumber, lib.permissionGroup, lib.lastAddress}) {
      EXPECT_EQ(g(), nullptr);
    }
  }
}

TEST_F(OstrelOnDemo, WrongConfiguredCheckCodeGivesTheCheckCodeMessage) {
  // Unloaded first, because load() refuses a library that is still in the process.
  lib.close();
  std::string settings = readFile(g_demo->settingsPath);
  const auto at = settings.find("LoginCheckCode=");
  ASSERT_NE(at, std::string::npos);
  // Replaces the text from the key up to, but not including, the next newline. The length argument
  // is the distance from the key to '\n'.
  settings.replace(at, settings.find('\n', at) - at, "LoginCheckCode=wrong.example");
  const std::string path = g_demo->directory + "/wrong-check-code.ini";
  writeFile(path, settings);
  load(path);

  // The caller's check code is never sent, not even the right one.
  EXPECT_EQ(std::string(lib.signIn("vmember2", "lv2pass", "127.0.0.2")), "登录失败"_gbk);
  EXPECT_EQ(text(lib.message()), "验证码错误，请重新输入！"_gbk);
  EXPECT_EQ(text(lib.avatarAddress()), base());
  EXPECT_EQ(lib.userName(), nullptr);
}

TEST_F(OstrelOnDemo, WelcomePageWithoutMemberTableKeepsTheEarlierMember) {
  // The first sign-in fills the fields. The second passes the login itself, which is why the
  // message reads 登录成功！, but its welcome page has no member table.
  ASSERT_EQ(std::string(lib.signIn("vmember3", "lv3pass", "")), "读取成功"_gbk);
  ASSERT_EQ(std::string(lib.signIn("vnotable", "empty444", "")), "读取失败"_gbk);
  EXPECT_EQ(text(lib.status()), "读取失败"_gbk);
  EXPECT_EQ(text(lib.message()), "登录成功！"_gbk);
  EXPECT_EQ(text(lib.userName()), "vmember3");
  EXPECT_EQ(text(lib.memberNumber()), "10003");
  EXPECT_EQ(text(lib.permissionGroup()), "3");
  // The avatar comes from the home page, which is the new member's.
  EXPECT_EQ(text(lib.avatarAddress()), avatarOf(10022));
}

TEST_F(OstrelOnDemo, FirstSignInWithoutMemberTableLeavesTheFieldsAbsent) {
  // Without an earlier member, a failed table read leaves all four member fields null.
  ASSERT_EQ(std::string(lib.signIn("vnotable", "empty444", "")), "读取失败"_gbk);
  EXPECT_EQ(lib.userName(), nullptr);
  EXPECT_EQ(lib.memberNumber(), nullptr);
  EXPECT_EQ(lib.permissionGroup(), nullptr);
  EXPECT_EQ(lib.lastAddress(), nullptr);
}

TEST_F(OstrelOnDemo, SignInCookieReachesTheProgramsOwnWebLayerAndSignOutEndsIt) {
  std::string welcome = base() + kWelcomeTarget;
  // Before any sign-in, the welcome page that the program's own web layer fetches has no member
  // name.
  const std::string before = utf8ToGbk(visitPage(welcome));
  EXPECT_EQ(before.find("vmember5"), std::string::npos);

  ASSERT_EQ(std::string(lib.signIn("vmember5", "lv5pass", "")), "读取成功"_gbk);
  // This request goes through this program's copy of visitPage, not the
  // library's; it is signed in only if the session cookie came along.
  const std::string during = utf8ToGbk(visitPage(welcome));
  // On failure the page is converted back to UTF-8 so the output is readable.
  EXPECT_NE(during.find("<font color=\"blue\">vmember5</font>"), std::string::npos) << utf8FromGbk(during);
  EXPECT_NE(during.find("<font color=\"blue\">10005</font>"), std::string::npos);

  EXPECT_EQ(lib.signOut(), 1);
  const std::string after = utf8ToGbk(visitPage(welcome));
  EXPECT_EQ(after.find("vmember5"), std::string::npos);
  // After sign-out, the site answers with its sign-in prompt instead.
  EXPECT_NE(after.find("请先登录"_gbk), std::string::npos);

  // Signing out changes none of the kept fields.
  EXPECT_EQ(text(lib.userName()), "vmember5");
  EXPECT_EQ(text(lib.status()), "读取成功"_gbk);
  EXPECT_EQ(text(lib.message()), "登录成功！"_gbk);
  EXPECT_EQ(text(lib.avatarAddress()), avatarOf(10005));
  // The site confirms a sign-out without a session too.
  EXPECT_EQ(lib.signOut(), 1);
}

// ---------------------------------------------------------------------------
// Against a recording test server standing in for the member site.

const std::string kRecorderMarker = "<title>Tavrel官方网(recorder)</title>";  // UTF-8
// The configured check code, which every sign-in form body must carry in place of the caller's.
const std::string kCheckCode = "check.example";

// Builds a home page with the marker comment, then CRLF and a fixed indentation before the img
// tag. AvatarAddressFromTheHomePage shows that other indentation is not found.
std::string homeWithAvatar(const std::string& path) {
  return "<html><body>\r\n<!--判断会员是否登陆-->\r\n                <img src=\"" + path +
         "\" width=\"30\" height=\"30\"> 欢迎您\r\n</body></html>";
}

// Two table rows of two cells each, lines ending in CRLF and each value inside a blue font tag.
// The values are read back in the order name, number, group, address.
std::string memberTable(const std::string& name, const std::string& number, const std::string& group,
                        const std::string& ip) {
  const auto cell = [](const std::string& label, const std::string& value) {
    return "         <td>" + label + "<font color=\"blue\">" + value + "</font></td>\r\n";
  };
  return "    <table>\r\n      <tr>\r\n" + cell("用户名：", name) + cell("会员ID：", number) +
         "      </tr>\r\n      <tr>\r\n" + cell("会员组：", group) + cell("上次登录IP：", ip) +
         "      </tr>\r\n    </table>\r\n";
}

// The server member exists before SetUp runs, so base() already knows its port when the settings
// file is written. The library is loaded only after every route is in place.
class OstrelOnRecorder : public OstrelTest {
 protected:
  void SetUp() override {
    dir_ = tempDir();
    settingsPath_ = dir_ + "/settings.ini";
    writeFile(settingsPath_, "[Settings]\nMemberSiteBase=" + base() + "\nLoginCheckCode=" + kCheckCode +
                                 "\nLoginSuccessMarker=" + kRecorderMarker + "\n");
    server.on(kLoginTarget, respond(kRecorderMarker));
    server.on(kHomeTarget, respond(homeWithAvatar("/pic/1.jpg")));
    server.on(kWelcomeTarget, respond(memberTable("用户甲", "321", "4", "10.1.2.3")));
    server.on(kLogoutTarget, respond("<script>alert('您已成功退出~');</script>"));
    // Any other target gets "other page"; CookieFromTheSignInIsSentByTheProgramsRequests relies on
    // this.
    server.otherwise(respond("other page"));
    load(settingsPath_);
  }
  // The library is unloaded before the settings file is removed. rmdir only removes an empty
  // directory, so any file a test creates in dir_ must be deleted by that test.
  void TearDown() override {
    OstrelTest::TearDown();
    std::remove(settingsPath_.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string base() const { return "http://" + server.hostPort(); }

  RawHttpServer server;
  std::string dir_;
  std::string settingsPath_;
};

TEST_F(OstrelOnRecorder, SignInPostsTheExactFormBody) {
  // The return address is the site base followed by /home/, percent-encoded: each ':' becomes %3A
  // and each '/' becomes %2F.
  const std::string ret = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(server.port()) + "%2Fhome%2F";
  // Whatever the caller passes, the tail after name and word stays the same: cooktime=0, the
  // configured check code, then the return address.
  const std::string tail = "&cooktime=0&checkcode=" + kCheckCode + "&returnurl=" + ret;
  struct Case {
    std::optional<std::string> account, password, checkCode;  // GBK; nothing = null pointer
    std::string body;
  };
  // A null pointer and an empty string give the same body. The percent rules shown by these cases
  // are: a space becomes '+', '+' becomes %2B, '%' becomes %25, '~' becomes %7E, and '*', '-', '.'
  // and '_' pass unchanged.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "name=&word=" + tail},
      {"", "", "", "name=&word=" + tail},
      {"vmember1", "lv1pass", "caller-code", "name=vmember1&word=lv1pass" + tail},
      // "&" and "=" can neither end a field nor start one.
      {"a&b=c", "p=1&word=x&checkcode=y", "", "name=a%26b%3Dc&word=p%3D1%26word%3Dx%26checkcode%3Dy" + tail},
      // Chinese characters go out as their GBK bytes, percent-encoded.
      {gbkFromUtf8("影音达人"), gbkFromUtf8("密码&=1"), "",
       "name=%D3%B0%D2%F4%B4%EF%C8%CB&word=%C3%DC%C2%EB%26%3D1" + tail},
      {gbkFromUtf8("张&三="), gbkFromUtf8("a=b&c 李"), "", "name=%D5%C5%26%C8%FD%3D&word=a%3Db%26c+%C0%EE" + tail},
      // The other bytes the form's own syntax gives meaning to.
      {"a b+c%d", "*-._~?#/\x7F", "", "name=a+b%2Bc%25d&word=*-._%7E%3F%23%2F%7F" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Counting first makes each case prove that it added exactly one POST.
    const std::size_t before = requestsFor(server, kLoginTarget).size();
    lib.signIn(c.account ? c.account->c_str() : nullptr, c.password ? c.password->c_str() : nullptr,
               c.checkCode ? c.checkCode->c_str() : nullptr);
    const auto posts = requestsFor(server, kLoginTarget);
    ASSERT_EQ(posts.size(), before + 1);
    const std::string& request = posts.back();
    EXPECT_EQ(request.rfind("POST " + kLoginTarget + " HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << request;
    // The declared length must equal the expected body's byte count.
    EXPECT_NE(request.find("Content-Length: " + std::to_string(c.body.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(bodyOf(request), c.body);
  }
}

TEST_F(OstrelOnRecorder, PasswordIsNeverWrittenToStdoutOrStderr) {
  const std::string capturePath = dir_ + "/output.txt";
  // Both standard streams are redirected to this file at descriptor level, so output from inside
  // the library is captured too.
  const int capture = ::open(capturePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(capture, 0);
  // Flushing before each dup2 keeps earlier buffered output from landing in the wrong place.
  std::fflush(stdout);
  std::fflush(stderr);
  // Saved copies of descriptors 1 and 2, so both streams can be put back afterwards.
  const int savedOut = ::dup(1);
  const int savedErr = ::dup(2);
  ::dup2(capture, 1);
  ::dup2(capture, 2);

  // The password goes through three sign-in outcomes — success, account error and no answer — and
  // a sign-out, so that every path that could print it runs.
  const std::string password = "Secret-Pw-4711";
  lib.signIn("someone", password.c_str(), "");  // success
  server.on(kLoginTarget, respond("用户名或密码错误，或者您的账户已被锁定！"));
  lib.signIn("someone", password.c_str(), "");  // account error
  server.on(kLoginTarget, CannedResponse{.drop = true});
  lib.signIn("someone", password.c_str(), "");  // no answer
  lib.signOut();

  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  ::close(capture);
  const std::string written = readFile(capturePath);
  std::remove(capturePath.c_str());
  // Neither the whole password nor its leading word may appear anywhere in the captured output.
  EXPECT_EQ(written.find(password), std::string::npos) << written;
  EXPECT_EQ(written.find("Secret"), std::string::npos) << written;
}

TEST_F(OstrelOnRecorder, AnswerIsClassifiedByRawByteMarkers) {
  // The notices are UTF-8 here, and the library matches raw bytes.
  const std::string checkCodeNotice = "验证码错误，请重新输入";                // 33 bytes
  const std::string accountNotice = "用户名或密码错误，或者您的账户已被锁定";  // 57 bytes
  // Pins the sizes that the substr cuts below rely on. Each notice is 3-byte characters, so
  // cutting the 33-byte one to 32 ends one byte short of its last character.
  ASSERT_EQ(checkCodeNotice.size(), 33u);
  ASSERT_EQ(accountNotice.size(), 57u);
  const std::string success = "登录成功！"_gbk;
  const std::string checkCode = "验证码错误，请重新输入！"_gbk;
  const std::string account = "用户名或密码错误，或者您的账户已被锁定！"_gbk;
  const std::string unchanged = "(unchanged)";
  struct Case {
    const char* what;
    std::string answer;   // raw bytes of the sign-in answer
    std::string status;   // GBK
    std::string message;  // GBK, or unchanged
  };
  // The cases show the rules. The success marker wins even after both notices. The check code
  // marker is the first 32 of the 33 bytes, so 32 bytes match and 31 do not; the account marker is
  // likewise the first 56 of 57. The check code notice wins when both appear. Matching is
  // case-sensitive and finds nothing in GBK text.
  const Case cases[] = {
      {"success marker", "<html>" + kRecorderMarker + "</html>", "读取成功"_gbk, success},
      {"success before an error notice", accountNotice + checkCodeNotice + kRecorderMarker, "读取成功"_gbk, success},
      {"check code notice", "alert('" + checkCodeNotice + "！');", "登录失败"_gbk, checkCode},
      {"check code marker ends inside the last character", checkCodeNotice.substr(0, 32) + "xx", "登录失败"_gbk,
       checkCode},
      {"one byte short of the check code marker", checkCodeNotice.substr(0, 31), "登录失败"_gbk, unchanged},
      {"account notice", "<div>" + accountNotice + "！</div>", "登录失败"_gbk, account},
      {"account marker ends inside the last character", accountNotice.substr(0, 56), "登录失败"_gbk, account},
      {"one byte short of the account marker", accountNotice.substr(0, 55), "登录失败"_gbk, unchanged},
      {"both notices: check code first", accountNotice + " " + checkCodeNotice, "登录失败"_gbk, checkCode},
      {"success marker in other letter case", "<TITLE>Tavrel官方网(recorder)</TITLE>", "登录失败"_gbk, unchanged},
      {"notices in GBK", gbkFromUtf8(checkCodeNotice + accountNotice), "登录失败"_gbk, unchanged},
      {"empty answer", "", "登录失败"_gbk, unchanged},
      {"another page", "<html><title>Tavrel官方网</title></html>", "登录失败"_gbk, unchanged},
  };
  const std::string primedAvatar = base() + "/pic/primed.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start from a known message and avatar.
    server.on(kLoginTarget, respond(accountNotice));
    server.on(kHomeTarget, respond(homeWithAvatar("/pic/primed.jpg")));
    lib.signIn("x", "y", "");
    ASSERT_EQ(text(lib.message()), account);
    ASSERT_EQ(text(lib.avatarAddress()), primedAvatar);

    server.on(kLoginTarget, respond(c.answer));
    // A different avatar path shows whether the home page was read again by the case's sign-in.
    server.on(kHomeTarget, respond(homeWithAvatar("/pic/row.jpg")));
    const char* result = lib.signIn("x", "y", "");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result), c.status);
    EXPECT_EQ(text(lib.status()), c.status);
    if (c.message == unchanged) {
      EXPECT_EQ(text(lib.message()), account);
      // Without a marker the home page is not read.
      EXPECT_EQ(text(lib.avatarAddress()), primedAvatar);
    } else {
      EXPECT_EQ(text(lib.message()), c.message);
      EXPECT_EQ(text(lib.avatarAddress()), base() + "/pic/row.jpg");
    }
  }
}

TEST_F(OstrelOnRecorder, NoMarkerKeepsTheEarlierMessage) {
  // First attempt without a marker: the message stays absent.
  server.on(kLoginTarget, respond("<html>maintenance</html>"));
  // Without any marker, the first attempt sets the status but leaves the message and the avatar
  // null.
  EXPECT_EQ(std::string(lib.signIn("x", "y", "")), "登录失败"_gbk);
  EXPECT_EQ(lib.message(), nullptr);
  EXPECT_EQ(lib.avatarAddress(), nullptr);
  EXPECT_EQ(text(lib.status()), "登录失败"_gbk);

  server.on(kLoginTarget, respond("验证码错误，请重新输入！"));
  EXPECT_EQ(std::string(lib.signIn("x", "y", "")), "登录失败"_gbk);
  const auto expected = gbk("验证码错误，请重新输入！");
  ASSERT_EQ(text(lib.message()), expected);

  struct Case {
    const char* what;
    CannedResponse answer;
  };
  // None of these answers carries a marker, so each one keeps the check code message from the
  // attempt before.
  const Case cases[] = {
      {"unexpected page", respond("<html>maintenance</html>")},
      {"server error", respond("busy", {}, "503 Service Unavailable")},
      {"connection dropped", CannedResponse{.drop = true}},
      {"redirect to a page without marker", respond("", "Location: /elsewhere\r\n", "302 Found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.on(kLoginTarget, c.answer);
    EXPECT_EQ(std::string(lib.signIn("x", "y", "")), "登录失败"_gbk);
    EXPECT_EQ(text(lib.message()), expected);
    EXPECT_EQ(text(lib.status()), "登录失败"_gbk);
  }

  // Site down.
  server.stop();
  EXPECT_EQ(std::string(lib.signIn("x", "y", "")), "登录失败"_gbk);
  EXPECT_EQ(text(lib.message()), expected);
  EXPECT_EQ(lib.signOut(), 0);
}

// The sign-in waits out the full 60-second limit here.
TEST_F(OstrelOnRecorder, TimeOutKeepsTheEarlierMessage) {
  server.on(kLoginTarget, respond("用户名或密码错误，或者您的账户已被锁定！"));
  lib.signIn("x", "y", "");
  const auto expected = gbk("用户名或密码错误，或者您的账户已被锁定！");
  ASSERT_EQ(text(lib.message()), expected);

  CannedResponse stalled;
  // The header promises 1000 bytes but fewer follow before the stall. Even though the bytes
  // received so far contain the success marker, the attempt fails and keeps the earlier message.
  stalled.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + kRecorderMarker;
  stalled.stall = true;
  server.on(kLoginTarget, stalled);
  EXPECT_EQ(std::string(lib.signIn("x", "y", "")), "登录失败"_gbk);
  EXPECT_EQ(text(lib.message()), expected);
  EXPECT_EQ(text(lib.status()), "登录失败"_gbk);
}

TEST_F(OstrelOnRecorder, WelcomePageVariants) {
  struct Case {
    const char* what;
    std::string page;  // UTF-8, as the site sends it
    std::string status;
    std::optional<std::string> userName, number, group, ip;  // GBK
  };
  // Empty cell values give empty strings, not null pointers. With two tables, only the first is
  // read, and tag letter case does not matter.
  const Case cases[] = {
      {"empty values", memberTable("", "", "", ""), "读取成功"_gbk, "", "", "", ""},
      {"one table", memberTable("用户甲", "321", "4", "10.1.2.3"), "读取成功"_gbk, gbk("用户甲"), "321", "4",
       "10.1.2.3"},
      {"two tables: the first", memberTable("first", "1", "5", "1.1.1.1") + memberTable("second", "2", "8", "2.2.2.2"),
       "读取成功"_gbk, "first", "1", "5", "1.1.1.1"},
      {"letter case of the tags ignored",
       "      <TR>\r\n         <TD>a<FONT COLOR=\"BLUE\">u</font></td>\r\n"
       "         <td><font color=\"blue\">n</font></td>\r\n      </tr>\r\n"
       "      <tr>\r\n         <td><font color=\"blue\">6</font></td>\r\n"
       "         <td><font color=\"blue\">ip</font></td>\r\n      </tr>",
       "读取成功"_gbk, "u", "n", "6", "ip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.on(kWelcomeTarget, respond(c.page));
    EXPECT_EQ(std::string(lib.signIn("x", "y", "")), c.status);
    EXPECT_EQ(text(lib.userName()), c.userName);
    EXPECT_EQ(text(lib.memberNumber()), c.number);
    EXPECT_EQ(text(lib.permissionGroup()), c.group);
    EXPECT_EQ(text(lib.lastAddress()), c.ip);
  }

  // Pages that do not match: the fields keep the last member read.
  const std::string nearMisses[] = {
      "<p>no table</p>",
      "",
      // Line feeds instead of CR LF.
      "      <tr>\n         <td><font color=\"blue\">a</font></td>\n         <td><font color=\"blue\">b</font></td>\n"
      "      </tr>\n      <tr>\n         <td><font color=\"blue\">c</font></td>\n"
      "         <td><font color=\"blue\">d</font></td>\n      </tr>",
      // One row only.
      "      <tr>\r\n         <td><font color=\"blue\">a</font></td>\r\n"
      "         <td><font color=\"blue\">b</font></td>\r\n      </tr>\r\n",
  };
  for (const std::string& page : nearMisses) {
    SCOPED_TRACE(page);
    server.on(kWelcomeTarget, respond(page));
    EXPECT_EQ(std::string(lib.signIn("x", "y", "")), "读取失败"_gbk);
    EXPECT_EQ(text(lib.message()), gbk("登录成功！"));
    EXPECT_EQ(text(lib.userName()), "u");
    EXPECT_EQ(text(lib.lastAddress()), "ip");
  }
}

TEST_F(OstrelOnRecorder, AvatarAddressFromTheHomePage) {
  struct Case {
    const char* what;
    std::string home;  // UTF-8
    std::string path;  // expected after MemberSiteBase
  };
  // The path is taken between a start marker and an end marker after the marker comment. If either
  // is missing, or the indentation differs, the address is the bare base.
  const Case cases[] = {
      {"avatar", homeWithAvatar("/home/uploads/avatar/9.jpg"), "/home/uploads/avatar/9.jpg"},
      {"no avatar markers", "<!--判断会员是否登陆-->\r\n                <a href=\"login\">登录</a>", ""},
      {"start marker only", "<!--判断会员是否登陆-->\r\n                <img src=\"/a.jpg\">", ""},
      {"letter case of the markers ignored",
       "<!--判断会员是否登陆-->\r\n                <IMG SRC=\"/b.jpg\" WIDTH=\"30\" height=\"30\">", "/b.jpg"},
      {"other indentation", "<!--判断会员是否登陆-->\r\n  <img src=\"/c.jpg\" width=\"30\" height=\"30\">", ""},
      {"empty page", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.on(kHomeTarget, respond(c.home));
    lib.signIn("x", "y", "");
    EXPECT_EQ(text(lib.avatarAddress()), base() + c.path);
  }
}

TEST_F(OstrelOnRecorder, SignOutResultFollowsTheSignOutNotice) {
  struct Case {
    const char* what;
    CannedResponse answer;
    std::int32_t result;
  };
  // The result is 1 only when the UTF-8 notice appears preceded by an apostrophe; without it, or
  // in GBK, the result is 0.
  const Case cases[] = {
      {"notice", respond("<script>alert('您已成功退出~');location.href='/';</script>"), 1},
      {"notice without the apostrophe", respond("您已成功退出~"), 0},
      {"notice in GBK", respond(gbkFromUtf8("'您已成功退出~")), 0},
      {"other page", respond("<html></html>"), 0},
      {"connection dropped", CannedResponse{.drop = true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.on(kLogoutTarget, c.answer);
    const std::size_t before = requestsFor(server, kLogoutTarget).size();
    EXPECT_EQ(lib.signOut(), c.result);
    const auto posts = requestsFor(server, kLogoutTarget);
    // Every sign-out posts to the logout target with an empty body, whatever the answer turns out
    // to be.
    ASSERT_GT(posts.size(), before);
    EXPECT_EQ(posts.back().rfind("POST " + kLogoutTarget + " HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(bodyOf(posts.back()), "");
  }
  // Signing out before any sign-in leaves every getter empty.
  for (Ostrel::Getter g : lib.getters()) EXPECT_EQ(g(), nullptr);
}

TEST_F(OstrelOnRecorder, CookieFromTheSignInIsSentByTheProgramsRequests) {
  // The cookie arrives only on the sign-in answer, so its presence on later requests proves it was
  // kept.
  server.on(kLoginTarget, respond(kRecorderMarker, "Set-Cookie: TAVRELSID=c0ffee42; path=/\r\n"));
  ASSERT_EQ(std::string(lib.signIn("x", "y", "")), "读取成功"_gbk);
  // The library's own follow-up requests already carry it.
  const auto welcomes = requestsFor(server, kWelcomeTarget);
  ASSERT_FALSE(welcomes.empty());
  EXPECT_NE(welcomes.back().find("TAVRELSID=c0ffee42"), std::string::npos) << welcomes.back();

  // So does a request through this program's own copy of the web layer.
  EXPECT_EQ(visitPage(server.url("/program/page")), "other page");
  const auto mine = requestsFor(server, "/program/page");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_NE(mine.back().find("Cookie: TAVRELSID=c0ffee42"), std::string::npos) << mine.back();
}

TEST_F(OstrelOnRecorder, WindowEventsAreHandledWhileTheSignInWaits) {
  // The answer is delayed 400 ms, while the timer is due after 50 ms. It can only fire if the
  // library processes Qt events during the wait, which needs the QCoreApplication created in main.
  CannedResponse slow = respond(kRecorderMarker);
  slow.delayMs = 400;
  server.on(kLoginTarget, slow);
  int fired = 0;
  QTimer::singleShot(50, [&] { ++fired; });
  EXPECT_EQ(std::string(lib.signIn("x", "y", "")), "读取成功"_gbk);
  EXPECT_EQ(fired, 1);
}

TEST_F(OstrelOnRecorder, GetterCopiesAreOwnedByTheLibrary) {
  // Every getter is null before the first sign-in.
  for (Ostrel::Getter g : lib.getters()) EXPECT_EQ(g(), nullptr);

  ASSERT_EQ(std::string(lib.signIn("x", "y", "")), "读取成功"_gbk);
  // Each getter call hands out a fresh copy. Under AddressSanitizer, the same getter's previous
  // copy must already be poisoned memory.
  for (Ostrel::Getter g : lib.getters()) {
    const char* first = g();
    ASSERT_NE(first, nullptr);
    const std::string firstText = first;
    const char* second = g();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first) << "each call hands out a new copy";
    EXPECT_EQ(std::string(second), firstText);
#ifdef OSTREL_TEST_SEES_FREES
    EXPECT_TRUE(__asan_address_is_poisoned(first)) << "the earlier copy was not released";
#endif
  }

  // Copies of different getters are independent.
  const char* user = lib.userName();
  const char* ip = lib.lastAddress();
  lib.message();
  lib.status();
  lib.memberNumber();
  EXPECT_EQ(std::string(user), gbkFromUtf8("用户甲"));
  EXPECT_EQ(std::string(ip), "10.1.2.3");
#ifdef OSTREL_TEST_SEES_FREES
  EXPECT_FALSE(__asan_address_is_poisoned(user));
#endif

  // The returned status is a fixed text of the library, not a copy.
  EXPECT_EQ(lib.signIn("x", "y", ""), lib.signIn("x", "y", ""));
}

TEST_F(OstrelOnRecorder, UnloadReleasesEverythingAndReloadStartsEmpty) {
  ASSERT_EQ(std::string(lib.signIn("x", "y", "")), "读取成功"_gbk);
  std::vector<const char*> copies;
  for (Ostrel::Getter g : lib.getters()) copies.push_back(g());
  for (const char* c : copies) ASSERT_NE(c, nullptr);

  // Unloading must release every copy still held and take the library out of the process.
  lib.close();
  ASSERT_FALSE(loaded()) << "dlclose left Ostrel.so loaded";
#ifdef OSTREL_TEST_SEES_FREES
  for (const char* c : copies) EXPECT_TRUE(__asan_address_is_poisoned(c)) << "a handed-out copy survived unload";
#endif

  // A reload with the same settings file starts with every getter null again.
  ASSERT_EQ(lib.open(settingsPath_), "");
  for (Ostrel::Getter g : lib.getters()) EXPECT_EQ(g(), nullptr);
}

// A settings file that does not exist still lets the library load. Lookups by the UTF-8 spelling
// and by the internal visitPage name must fail, leaving only the GBK names exported.
TEST(OstrelLoading, ExportsAreBoundByTheirGbkNamesOnly) {
  Ostrel lib;
  ASSERT_EQ(lib.open("/nonexistent/settings.ini"), "");
  EXPECT_EQ(::dlsym(lib.handle(), "登录官方网"), nullptr) << "UTF-8 spelling must not be exported";
  EXPECT_EQ(::dlsym(lib.handle(), "返回内容_C"), nullptr);
  EXPECT_EQ(::dlsym(lib.handle(), "visitPage"), nullptr);
  lib.close();
  EXPECT_FALSE(loaded());
}

}  // namespace

int main(int argc, char** argv) {
  // The QCoreApplication is created before any test, because the library's wait and the QTimer
  // test need Qt's event loop.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
