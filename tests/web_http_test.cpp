// The HTTP exchange and visitPage against a real loopback server that
// records the exact request bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/raw_http_server.h"
#include "web/http/exchange.h"
#include "web/http/visit_page.h"
#include "web/net/internet.h"
#include "web/text/gbk.h"

using namespace vidorra;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

namespace {

const std::string kAccept =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
const std::string kLanguage = "Accept-Language: zh-cn\r\n";

// ---------------------------------------------------------------- pure parts

TEST(HeaderComposition, EveryDefaultAndEveryCallerOverride) {
  // Each row holds the caller's header text, the address, the POST flag, the body and the cookie
  // text, plus the exact block expected back; the Host line and the default User-Agent are not
  // part of this block.
  struct Case {
    const char* what;
    std::string caller;
    std::string address;
    bool post;
    std::string body;
    std::string cookies;
    std::string expected;
  };
  const std::string ref = "Referer: http://myhost/p\r\n";
  // Caller lines come first and stay as written. An own Accept-Language drops both default lines.
  // "RefererNo" is removed and takes the Referer with it. The form type and length appear only for
  // a POST with a nonempty body. Without cookie text the block has no closing blank line; with
  // cookie text, even blank, it ends "Cookie: ...\r\n\r\n".
  const Case cases[] = {
      {"plain GET", "", "http://myhost/p", false, "", "", kAccept + ref + kLanguage},
      {"agent line kept", "User-Agent: Foo \r\n", "http://myhost/p", false, "", "",
       "User-Agent: Foo \r\n" + kAccept + ref + kLanguage},
      {"own language line suppresses accept and language", "Accept-Language: en\r\n", "http://myhost/p", false, "", "",
       "Accept-Language: en\r\n" + ref},
      {"RefererNo deleted, no referer", "RefererNo", "http://myhost/p", false, "", "", kAccept + kLanguage},
      {"own referer kept", "Referer: http://x/\r\n", "http://myhost/p", false, "", "",
       "Referer: http://x/\r\n" + kAccept + kLanguage},
      {"POST with body", "", "http://myhost/p", true, "0123456789", "",
       kAccept + ref + kLanguage + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n"},
      {"POST with own type", "Content-Type: text/plain\r\n", "http://myhost/p", true, "ab", "",
       "Content-Type: text/plain\r\n" + kAccept + ref + kLanguage + "Content-Length: 2\r\n"},
      {"POST empty body", "", "http://myhost/p", true, "", "", kAccept + ref + kLanguage},
      {"GET ignores a body", "", "http://myhost/p", false, "abc", "", kAccept + ref + kLanguage},
      {"cookie text last", "", "http://myhost/p", false, "", "a=1", kAccept + ref + kLanguage + "Cookie: a=1\r\n\r\n"},
      {"blank cookie text still sent", "", "http://myhost/p", false, "", "  ",
       kAccept + ref + kLanguage + "Cookie:   \r\n\r\n"},
      {"POST with body and cookie", "", "http://myhost/p", true, "x=1", "s=2",
       kAccept + ref + kLanguage + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n" +
           "Cookie: s=2\r\n\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(composeRequestHeaders(c.caller, c.address, c.post, c.body, c.cookies), c.expected) << c.what;
}

// userAgentFor matches the header name ignoring case and trims the value, so "Foo " gives "Foo"; a
// value with no CRLF after it gives "", not the default.
TEST(HeaderComposition, UserAgentFlagsAndSecureDetection) {
  EXPECT_EQ(userAgentFor(""), defaultUserAgent());
  EXPECT_EQ(userAgentFor("User-Agent: Foo \r\n"), "Foo");
  EXPECT_EQ(userAgentFor("X: 1\r\nuser-agent:Bar\r\n"), "Bar");
  EXPECT_EQ(userAgentFor("User-Agent: Foo"), "");  // no CRLF after it
  // Compared with 0x80004010, a nonblank cookie text adds 0x00080000 and a blank one adds nothing;
  // false as the last argument adds 0x00200000.
  EXPECT_EQ(requestFlags("http://myhost/p", "", true), 0x80004010u);
  EXPECT_EQ(requestFlags("http://myhost/p", "a=1", true), 0x80084010u);
  EXPECT_EQ(requestFlags("http://myhost/p", "   ", true), 0x80004010u);
  EXPECT_EQ(requestFlags("http://myhost/p", "", false), 0x80204010u);
  EXPECT_TRUE(isSecureAddress("http://myhost/x?back=https://other"));
  EXPECT_TRUE(isSecureAddress("HTTPS://myhost/"));
  EXPECT_FALSE(isSecureAddress("http://myhost/https:/x"));
  // For a secure address the result is 0x00800000 alone, with none of the bits seen above.
  EXPECT_EQ(requestFlags("http://myhost/x?back=https://other", "a=1", false), 0x00800000u);
}

TEST(CookieExtraction, CookieStringAndStoredCookies) {
  // cookieString takes each Set-Cookie value up to its first ';' and appends ';'. Each stored
  // cookie keeps everything after "name=" as its data, attributes included.
  const auto got = extractCookies(
      "HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; path=/\r\nContent-Type: text/html\r\n"
      "Set-Cookie: lang=cn; expires=Wed, 01 Jan 2031 00:00:00 GMT\r\n\r\n");
  EXPECT_EQ(got.cookieString, "sid=abc;lang=cn;");
  ASSERT_EQ(got.cookies.size(), 2u);
  EXPECT_EQ(got.cookies[0].name, "sid");
  EXPECT_EQ(got.cookies[0].data, "abc; path=/");
  EXPECT_EQ(got.cookies[1].name, "lang");
  EXPECT_EQ(got.cookies[1].data, "cn; expires=Wed, 01 Jan 2031 00:00:00 GMT");

  struct Case {
    std::string headers, cookieString;
  };
  // A value without '=' gives an empty pair, so the string is ";". A trailing ';' is not doubled.
  // A header name in lower case still matches. A header without its CRLF is still read.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nSet-Cookie: flag\r\n\r\n", ";"},
      {"HTTP/1.1 200 OK\r\nset-cookie: a=1; x\r\n\r\n", "a=1;"},
      {"HTTP/1.1 200 OK\r\nSet-Cookie: b=2;\r\n\r\n", "b=2;"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"", ""},
      {"Set-Cookie: ", ";"},
  };
  for (const auto& c : cases) EXPECT_EQ(extractCookies(c.headers).cookieString, c.cookieString) << c.headers;
  // With no '=' the name is empty and the whole value becomes the data.
  const auto flag = extractCookies("Set-Cookie: flag\r\n");
  ASSERT_EQ(flag.cookies.size(), 1u);
  EXPECT_EQ(flag.cookies[0].name, "");
  EXPECT_EQ(flag.cookies[0].data, "flag");
}

TEST(HeaderComposition, FollowFlagIsTheGbkWordForTrue) { EXPECT_EQ("真"_gbk, "\xD5\xE6"); }

// findIgnoringCase steps over two-byte characters. Lead byte 0xC4 takes 0x41 with it, so "Accept"
// cannot start at that trail byte.
TEST(UrlParts, SearchesNeverSplitADoubleByteCharacter) {
  // 0xC4 0x41 is one GBK character whose trail byte is "A".
  EXPECT_EQ(findIgnoringCase("\xC4\x41"
                             "ccept",
                             "Accept"),
            std::string::npos);
  // The offsets are x=0, the pair at 1 and 2, a space at 3, so the match begins at 4.
  EXPECT_EQ(findIgnoringCase("x\xC4\x41 accept", "Accept"), 4u);
}

// ---------------------------------------------------------------- loopback

class Loopback : public ::testing::Test {
 protected:
  RawHttpServer server;

  // Returns an empty string when nothing was recorded, so a check fails on its content instead of
  // indexing an empty vector.
  std::string lastRequest() {
    auto all = server.requests();
    return all.empty() ? std::string() : all.back();
  }
  std::string hostLine() { return "Host: " + server.hostPort() + "\r\n"; }
};

TEST_F(Loopback, GetSendsExactlyTheComposedHeaders) {
  server.on("/p", respond("hello"));
  std::string url = server.url("/p");
  EXPECT_EQ(visitPage(url), "hello");
  // The order on the wire is: request line, Host, User-Agent, then the composed block. The Referer
  // defaults to the page's own address, and the blank line ends the request.
  EXPECT_EQ(lastRequest(), "GET /p HTTP/1.1\r\n" + hostLine() + "User-Agent: " + defaultUserAgent() + "\r\n" + kAccept +
                               "Referer: " + url + "\r\n" + kLanguage + "\r\n");
}

TEST_F(Loopback, PostSendsHeadersLengthAndBody) {
  server.on("/form", respond("ok"));
  std::string url = server.url("/form");
  VisitOptions o;
  o.method = 1;
  o.body = "a=1&b=2345";
  EXPECT_EQ(visitPage(url, o), "ok");
  EXPECT_EQ(lastRequest(),
            "POST /form HTTP/1.1\r\n" + hostLine() + "User-Agent: " + defaultUserAgent() + "\r\n" + kAccept +
                "Referer: " + url + "\r\n" + kLanguage +
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n\r\na=1&b=2345");

  // The composed block for an empty POST has no length (see the "POST empty body" row), so the
  // Content-Length: 0 below is added after composition.
  o.body.clear();  // an empty POST sends no body and no form type
  EXPECT_EQ(visitPage(url, o), "ok");
  EXPECT_EQ(lastRequest(), "POST /form HTTP/1.1\r\n" + hostLine() + "User-Agent: " + defaultUserAgent() + "\r\n" +
                               kAccept + "Referer: " + url + "\r\n" + kLanguage + "Content-Length: 0\r\n\r\n");

  o.method = 2;  // anything but 1 is a GET
  o.body = "ignored";
  visitPage(url, o);
  EXPECT_EQ(lastRequest().substr(0, 15), "GET /form HTTP/");
}

TEST_F(Loopback, CallerHeadersAgentAndRefererNo) {
  server.on("/h", respond("x"));
  std::string url = server.url("/h");
  VisitOptions o;
  // Because "RefererNo" ends without a CRLF it is dropped whole and the default Referer goes too.
  // The caller gives no Accept-Language, so both default lines stay.
  o.headers = "User-Agent: Foo \r\nX-Mine: 1\r\nRefererNo";
  visitPage(url, o);
  EXPECT_EQ(lastRequest(),
            "GET /h HTTP/1.1\r\n" + hostLine() + "User-Agent: Foo \r\nX-Mine: 1\r\n" + kAccept + kLanguage + "\r\n");
}

TEST_F(Loopback, AddressWithoutSchemeIsPrefixedEverywhere) {
  server.on("/p", respond("ok"));
  std::string url = server.hostPort() + "/p";
  EXPECT_EQ(visitPage(url), "ok");
  EXPECT_EQ(url, "http://" + server.hostPort() + "/p");
  EXPECT_NE(lastRequest().find("Referer: http://" + server.hostPort() + "/p\r\n"), std::string::npos);

  std::string upper = "HTTP://" + server.hostPort() + "/";
  VisitOptions now;
  now.timeoutSeconds = 0;
  visitPage(upper, now);
  EXPECT_EQ(upper, "http://HTTP://" + server.hostPort() + "/");

  // A blank or empty address returns "" without being rewritten; the request count of 1 is the
  // first visit alone.
  std::string blank = "   ";
  EXPECT_EQ(visitPage(blank), "");
  EXPECT_EQ(blank, "   ");
  EXPECT_EQ(visitPage(std::string()), "");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Loopback, CookiesTravelThroughTheStoreToTheSameHostOnly) {
  // Listens on a second loopback address, so the cookie store sees a different host on the same
  // machine.
  RawHttpServer other("127.0.0.2");
  server.on("/set", respond("set", "Set-Cookie: st1=abc; path=/\r\nSet-Cookie: st2=def\r\n"));
  server.on("/next", respond("next"));
  other.on("/next", respond("other"));

  std::string cookiesOut = "untouched";
  VisitOptions o;
  o.cookiesOut = &cookiesOut;
  std::string setUrl = server.url("/set");
  visitPage(setUrl, o);
  // A Set-Cookie value without ";" gives an empty pair in the cookie
  // string; the cookie itself is still stored.
  EXPECT_EQ(cookiesOut, "st1=abc;;");

  // Both stored cookies go back to the host that set them, including st2, which had no ';'.
  visitPage(server.url("/next"));
  const std::string sent = lastRequest();
  EXPECT_NE(sent.find("st1=abc"), std::string::npos) << sent;
  EXPECT_NE(sent.find("st2=def"), std::string::npos) << sent;

  // The second host gets no Cookie line at all.
  EXPECT_EQ(visitPage(other.url("/next")), "other");
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].find("Cookie"), std::string::npos) << other.requests()[0];
}

TEST_F(Loopback, ExplicitlyInsertedCookiesStayWithTheirHost) {
  RawHttpServer other("127.0.0.2");
  server.on("/c", respond("c"));
  other.on("/c", respond("c"));
  net::setCookie("127.0.0.1", "only", "here; domain=127.0.0.2; path=/");
  visitPage(server.url("/c"));
  EXPECT_NE(lastRequest().find("only=here"), std::string::npos) << lastRequest();
  visitPage(other.url("/c"));
  EXPECT_EQ(other.requests().at(0).find("only=here"), std::string::npos) << other.requests()[0];

  // Setting the same name again with max-age=0 removes it from the store.
  net::setCookie("127.0.0.1", "only", "gone; max-age=0");
  visitPage(server.url("/c"));
  EXPECT_EQ(lastRequest().find("only="), std::string::npos) << lastRequest();
}

// Seeds the store so the next step can show which cookies are left out.
TEST_F(Loopback, ExplicitCookieTextKeepsTheStoreOut) {
  server.on("/seed", respond("s", "Set-Cookie: stored=1\r\n"));
  server.on("/own", respond("o", "Set-Cookie: learned=2\r\n"));
  server.on("/plain", respond("p"));
  visitPage(server.url("/seed"));

  std::string url = server.url("/own");
  VisitOptions o;
  o.cookies = "a=1";
  // Explicit cookie text replaces the store's cookies for this request: only "a=1" is sent, ending
  // the header block.
  visitPage(url, o);
  const std::string own = lastRequest();
  EXPECT_NE(own.find("\r\nCookie: a=1\r\n\r\n"), std::string::npos) << own;
  EXPECT_EQ(own.find("stored=1"), std::string::npos) << own;

  // The response's cookies are still put into the store explicitly.
  visitPage(server.url("/plain"));
  EXPECT_NE(lastRequest().find("learned=2"), std::string::npos) << lastRequest();
  EXPECT_NE(lastRequest().find("stored=1"), std::string::npos) << lastRequest();
}

// The cookies an answer sets belong to the host the request went to, never
// to the user part in front of it.
TEST_F(Loopback, CookiesOfAnAddressWithAUserPartGoToItsHost) {
  // The address carries a user part before the host, and the answer's cookie must still be filed
  // under the host.
  server.on("/own", respond("o", "Set-Cookie: learned=3\r\n"));
  server.on("/plain", respond("p"));
  std::string url = "http://user@" + server.hostPort() + "/own";
  VisitOptions o;
  o.cookies = "a=1";  // the exchange, not the store, keeps the answer's cookies
  EXPECT_EQ(visitPage(url, o), "o");
  visitPage(server.url("/plain"));
  EXPECT_NE(lastRequest().find("learned=3"), std::string::npos) << lastRequest();
}

// responseHeadersOut receives the headers of the last response, so after a followed redirect it
// starts with 200.
TEST_F(Loopback, RedirectsFollowedOrReturned) {
  server.on("/from", respond("moved", "Location: /to\r\n", "302 Found"));
  server.on("/to", respond("arrived"));
  std::string headers;
  VisitOptions o;
  o.responseHeadersOut = &headers;
  std::string url = server.url("/from");
  EXPECT_EQ(visitPage(url, o), "arrived");
  EXPECT_EQ(headers.substr(0, 15), "HTTP/1.1 200 OK");

  // Without following, the 302's own body and headers come back, and the header text keeps its
  // closing blank line.
  o.followRedirects = false;
  EXPECT_EQ(visitPage(url, o), "moved");
  EXPECT_EQ(headers.substr(0, 18), "HTTP/1.1 302 Found");
  EXPECT_NE(headers.find("Location: /to\r\n"), std::string::npos);
  EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");

  // A form posted to an address that redirects: the next request is a GET
  // without the form's length.
  o.followRedirects = true;
  o.method = 1;
  o.body = "k=v";
  EXPECT_EQ(visitPage(url, o), "arrived");
  const std::string followed = lastRequest();
  EXPECT_EQ(followed.substr(0, 7), "GET /to");
  EXPECT_EQ(followed.find("Content-Length"), std::string::npos) << followed;
}

TEST_F(Loopback, WholeLongHeaderBlockAndAllItsCookies) {
  std::string filler;
  // Each filler line is about 55 bytes, so 60 of them pass 3000 bytes and the block exceeds 2048.
  // Cookies that follow the filler must still be collected.
  for (int i = 0; i < 60; ++i) filler += "X-Filler-" + std::to_string(i) + ": " + std::string(40, 'f') + "\r\n";
  server.on("/long", respond("body", filler + "Set-Cookie: late1=x; path=/\r\nSet-Cookie: late2=y; HttpOnly\r\n"));
  std::string headers, cookies;
  VisitOptions o;
  o.responseHeadersOut = &headers;
  o.cookiesOut = &cookies;
  std::string url = server.url("/long");
  EXPECT_EQ(visitPage(url, o), "body");
  EXPECT_GT(headers.size(), 2048u);
  EXPECT_NE(headers.find(filler), std::string::npos);
  EXPECT_EQ(cookies, "late1=x;late2=y;");
}

TEST_F(Loopback, ConversionModesAndZeroBytes) {
  // The length 10 keeps 中文 (6 UTF-8 bytes), the zero byte and "tai". Mode 0 returns the bytes
  // unchanged, zero included.
  const std::string utf8 = std::string("中文\0tail", 10);
  server.on("/u", respond(utf8));
  server.on("/b", respond(std::string("\xA4\xA4\xA4\xE5\0x", 6)));  // 中文 in Big5
  std::string u = server.url("/u"), b = server.url("/b");
  VisitOptions o;
  EXPECT_EQ(visitPage(u, o), utf8);
  // Modes 1 and 2 convert from UTF-8 and from Big5 to GBK, and the result stops at the zero byte.
  // Mode 7 gives back the raw bytes, like mode 0.
  o.conversionMode = 1;
  EXPECT_EQ(visitPage(u, o), "中文"_gbk);
  o.conversionMode = 2;
  EXPECT_EQ(visitPage(b, o), "中文"_gbk);
  o.conversionMode = 7;
  EXPECT_EQ(visitPage(b, o), std::string("\xA4\xA4\xA4\xE5\0x", 6));
}

TEST_F(Loopback, FailuresGiveEmptyBodies) {
  // The port comes from a server that is then destroyed, so nothing listens on it and the
  // connection is refused.
  int deadPort;
  {
    RawHttpServer gone;
    deadPort = gone.port();
  }
  std::string refused = "http://127.0.0.1:" + std::to_string(deadPort) + "/";
  EXPECT_EQ(visitPage(refused), "");

  // A dropped connection clears the caller's header output to "", unlike a time-out, which leaves
  // it alone.
  server.on("/drop", CannedResponse{.drop = true});
  std::string headers = "x";
  VisitOptions o;
  o.responseHeadersOut = &headers;
  std::string drop = server.url("/drop");
  EXPECT_EQ(visitPage(drop, o), "");
  EXPECT_EQ(headers, "");

  // Port 0 cannot be reached and also yields an empty body.
  std::string noPort = "http://127.0.0.1:0/";
  EXPECT_EQ(visitPage(noPort), "");

  // Server error pages are bodies like any other.
  server.on("/err", respond("broken", {}, "500 Internal Server Error"));
  EXPECT_EQ(visitPage(server.url("/err")), "broken");
}

// Through a proxy the request line carries the absolute address. The ".invalid" host only has to
// reach the proxy and never has to resolve. The Referer is the full address.
TEST_F(Loopback, ProxyGetsTheAbsoluteAddress) {
  server.otherwise(respond("via proxy"));
  std::string url = "http://proxied.invalid/x?y=1";
  VisitOptions o;
  o.proxy = server.hostPort();
  EXPECT_EQ(visitPage(url, o), "via proxy");
  EXPECT_EQ(lastRequest().rfind("GET http://proxied.invalid", 0), 0u) << lastRequest();
  EXPECT_NE(lastRequest().find("Referer: http://proxied.invalid/x?y=1\r\n"), std::string::npos);
}

// The 1 s limit is far below the 5000 ms delay. The 4500 ms bound shows visitPage returns without
// waiting for the answer, and both outputs stay as they were.
TEST_F(Loopback, TimeLimits) {
  CannedResponse slow = respond("late");
  slow.delayMs = 5000;
  server.on("/slow", slow);
  server.on("/fast", respond("fast"));
  std::string headers = "untouched", cookies = "untouched";
  VisitOptions o;
  o.timeoutSeconds = 1;
  o.responseHeadersOut = &headers;
  o.cookiesOut = &cookies;
  std::string url = server.url("/slow");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(visitPage(url, o), timeoutText());
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(4500));
  EXPECT_EQ(headers, "untouched");
  EXPECT_EQ(cookies, "untouched");

  // A limit of 0 times out without waiting, even for a fast page.
  o.timeoutSeconds = 0;
  std::string fast = server.url("/fast");
  EXPECT_EQ(visitPage(fast, o), timeoutText());
  EXPECT_EQ(headers, "untouched");

  // timeoutText is this message in GBK.
  EXPECT_EQ(timeoutText(),
            "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。"_gbk);
}

// The reply promises 100000 bytes but sends only "partial" and holds the connection, so only the
// time limit ends the visit. The client must then close the connection.
TEST_F(Loopback, AbandonedWorkerIsAbortedAtOnce) {
  CannedResponse stall;
  stall.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npartial";
  stall.stall = true;
  server.on("/stall", stall);
  std::string headers = "untouched";
  VisitOptions o;
  o.timeoutSeconds = 1;
  o.responseHeadersOut = &headers;
  std::string url = server.url("/stall");
  EXPECT_EQ(visitPage(url, o), timeoutText());
  EXPECT_TRUE(server.waitForClientClose(std::chrono::seconds(10)).has_value());
  EXPECT_EQ(headers, "untouched");

  // Later requests are not held up by the abandoned one.
  server.on("/after", respond("after"));
  EXPECT_EQ(visitPage(server.url("/after")), "after");
}

// download returns the body bytes as they are, zero byte included, and "" on failure.
TEST_F(Loopback, FacilityDownloadAndAbort) {
  server.on("/avatar.png", respond(std::string("\x89PNG\0\x01", 6)));
  EXPECT_EQ(net::download(server.url("/avatar.png")), std::string("\x89PNG\0\x01", 6));
  EXPECT_EQ(net::download("http://127.0.0.1:0/x"), "");

  CannedResponse stall;
  stall.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab";
  stall.stall = true;
  server.on("/stall", stall);
  net::Request r;
  r.url = server.url("/stall");
  auto transfer = net::start(r);
  // Two requests: the avatar fetch and this transfer. abort from another thread makes wait return
  // with aborted set and the transfer marked finished.
  ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(10)));
  std::thread aborter([&] { transfer->abort(); });
  const net::Response got = transfer->wait();
  aborter.join();
  EXPECT_TRUE(got.aborted);
  EXPECT_TRUE(transfer->finished());
  EXPECT_TRUE(server.waitForClientClose(std::chrono::seconds(10)).has_value());
}

// Closing the window ends the transfers running then and refuses the ones
// started afterwards (a task that reaches the network late), until the
// transfers are opened again.
TEST_F(Loopback, CloseAllEndsRunningAndLaterTransfersUntilReopened) {
  CannedResponse stall;
  stall.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab";
  stall.stall = true;
  server.on("/stall", stall);
  server.on("/page", respond("page"));
  net::Request r;
  r.url = server.url("/stall");
  auto running = net::start(r);
  // After closeAll, a new start returns an aborted response and visitPage returns "" without
  // touching the server; reopen restores both.
  ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
  net::closeAll();
  EXPECT_TRUE(running->wait().aborted);
  const std::size_t seen = server.requests().size();
  r.url = server.url("/page");
  const net::Response late = net::start(r)->wait();
  EXPECT_TRUE(late.aborted);
  EXPECT_EQ(visitPage(server.url("/page")), "");
  EXPECT_EQ(server.requests().size(), seen);  // nothing reached the server
  net::reopen();
  EXPECT_EQ(visitPage(server.url("/page")), "page");
}

// Six threads each make five visits, so all 30 must return the page.
TEST_F(Loopback, ConcurrentCallsFromManyThreads) {
  server.otherwise(respond("same"));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i)
        if (visitPage(server.url("/any")) == "same") ++good;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 30);
}

}  // namespace
