// Two copies of the web layer in one process (the program's and a loaded
// library's) share the one cookie store of the internet facility.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "tests/support/raw_http_server.h"
#include "web/http/visit_page.h"

using namespace vidorra;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

// Loads a second copy of the web layer from its own shared object and drives both copies against
// one loopback server. It first checks that the library's visitPage is not at the program's
// address. A cookie set through the library's copy must then be sent by the program's copy. A
// cookie set by the program's copy must reach the server together with the first one from the
// library's copy, so both copies read and write one store. Closing the library must succeed.
TEST(WebLayerCopies, ShareOneCookieStore) {
  void* library = dlopen(VIDORRA_WEB_COPY_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto copyVisit = reinterpret_cast<void (*)(const char*, char*, int)>(dlsym(library, "webCopyVisit"));
  auto copyAddress = reinterpret_cast<const void* (*)()>(dlsym(library, "webCopyVisitPageAddress"));
  ASSERT_NE(copyVisit, nullptr);
  ASSERT_NE(copyAddress, nullptr);
  EXPECT_NE(copyAddress(),
            reinterpret_cast<const void*>(static_cast<std::string (*)(const std::string&)>(&vidorra::visitPage)));

  RawHttpServer server;
  server.on("/sign-in", respond("in", "Set-Cookie: member=42; path=/\r\n"));
  server.on("/ours", respond("ours", "Set-Cookie: program=7\r\n"));
  server.otherwise(respond("page"));

  char out[64];
  copyVisit(server.url("/sign-in").c_str(), out, sizeof out);
  EXPECT_STREQ(out, "in");
  EXPECT_EQ(visitPage(server.url("/welcome")), "page");
  std::string sent = server.requests().back();
  EXPECT_NE(sent.find("member=42"), std::string::npos) << sent;

  visitPage(server.url("/ours"));
  copyVisit(server.url("/home").c_str(), out, sizeof out);
  EXPECT_STREQ(out, "page");
  sent = server.requests().back();
  EXPECT_NE(sent.find("program=7"), std::string::npos) << sent;
  EXPECT_NE(sent.find("member=42"), std::string::npos) << sent;

  EXPECT_EQ(dlclose(library), 0);
}
