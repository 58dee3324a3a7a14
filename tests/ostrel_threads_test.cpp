// The sign-in library's state used from several threads at once, as the
// program does: one thread signs in and out over and over while others call
// every getter and read what it hands out. Run under ThreadSanitizer with
// the web tests; widget-free.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "web/http/visit_page.h"
#include "web/text/gbk.h"

using vidorra::gbkFromUtf8;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

namespace {

// The login page's reply and the settings' LoginSuccessMarker are the same text, so every sign-in
// finds its marker in what the server sends.
const std::string kMarker = "<title>Tavrel官方网(threads)</title>";

// Builds the welcome page's member rows: the name and "321" in the first row, "4" and an address
// in the second, each value inside a blue font tag, with CRLF line ends.
std::string memberTable(const std::string& name) {
  const auto cell = [](const std::string& value) {
    return "         <td>x<font color=\"blue\">" + value + "</font></td>\r\n";
  };
  return "      <tr>\r\n" + cell(name) + cell("321") + "      </tr>\r\n      <tr>\r\n" + cell("4") + cell("10.1.2.3") +
         "      </tr>";
}

TEST(OstrelThreads, GettersOnOtherThreadsWhileSigningInAndOut) {
  RawHttpServer server;
  server.on("/home/index.php?r=member/index/login", respond(kMarker));
  server.on("/home/index.php",
            respond("<!--判断会员是否登陆-->\r\n                <img src=\"/pic/1.jpg\" width=\"30\" height=\"30\">"));
  // A 200-character name, which the last check reads back in full through the current-user getter.
  server.on("/home/index.php?r=member/index/welcome", respond(memberTable(std::string(200, 'n'))));
  server.on("/home/index.php?r=member/index/logout", respond("'您已成功退出~"));
  // The process id keeps runs started side by side from writing the same settings file.
  const std::string settings = "/tmp/vidorra-ostrel-threads-" + std::to_string(::getpid()) + ".ini";
  std::ofstream(settings) << "[Settings]\nMemberSiteBase=http://" << server.hostPort()
                          << "\nLoginSuccessMarker=" << kMarker << "\n";
  ::setenv("VIDORRA_SETTINGS", settings.c_str(), 1);
  // The program's own fetches run beside the library's, through the same
  // facility.
  std::thread program([&] {
    // Ten page visits on their own thread, overlapping the sign-in rounds below.
    for (int i = 0; i < 10; ++i) vidorra::visitPage(server.url("/home/index.php"));
  });

  // RTLD_NOW binds every symbol at load, so an unresolved one fails here rather than mid-test.
  void* lib = ::dlopen((std::string(VIDORRA_PROGRAM_DIR) + "/Ostrel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  using Getter = const char* (*)();
  using SignIn = const char* (*)(const char*, const char*, const char*);
  using SignOut = std::int32_t (*)();
  // The exports are named by the GBK bytes of their Chinese names, so each UTF-8 name is converted
  // before dlsym.
  auto signIn = reinterpret_cast<SignIn>(::dlsym(lib, gbkFromUtf8("登录官方网").c_str()));
  auto signOut = reinterpret_cast<SignOut>(::dlsym(lib, gbkFromUtf8("POST提交_X").c_str()));
  // The order of the names fixes the indexes; index 2, 当前用户_C, is read again after the threads
  // end.
  std::vector<Getter> getters;
  for (const char* name :
       {"登录返回信息_C", "返回内容_C", "当前用户_C", "会员ID_C", "当前权限组_C", "上次登录IP_C", "返回头像地址_C"}) {
    getters.push_back(reinterpret_cast<Getter>(::dlsym(lib, gbkFromUtf8(name).c_str())));
    ASSERT_NE(getters.back(), nullptr) << name;
  }
  ASSERT_NE(signIn, nullptr);
  ASSERT_NE(signOut, nullptr);

  // done stops the readers; reads counts getter calls that returned a non-empty text.
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        // Each reader keeps cycling through all seven getters until done is set.
        for (Getter g : getters) {
          // Read the whole text while other threads call the same getter.
          if (const char* p = g()) reads += static_cast<long>(std::strlen(p) > 0);
        }
      }
    });
  }
  // Fifteen rounds: each sign-in must answer 读取成功 and each sign-out must return 1.
  for (int i = 0; i < 15; ++i) {
    EXPECT_STREQ(signIn("account", "password", ""), gbkFromUtf8("读取成功").c_str());
    EXPECT_EQ(signOut(), 1);
  }
  // All threads are joined before dlclose, so no getter call can still be running inside the
  // unloaded library.
  done = true;
  for (auto& t : readers) t.join();
  program.join();
  // At least one getter handed out text while the rounds ran.
  EXPECT_GT(reads.load(), 0);
  // After the last sign-out the current-user getter is expected to still give the whole
  // 200-character name.
  EXPECT_EQ(std::string(getters[2]()), std::string(200, 'n'));
  ::dlclose(lib);
  std::remove(settings.c_str());
}

}  // namespace

// Plain gtest entry point; the test needs no set-up beyond its own.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
