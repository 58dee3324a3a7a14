// The web layer against servers that misbehave: bodies cut short, header
// floods, bodies past their bound, redirect loops and redirects to other
// schemes, cookies after a redirect, servers that never answer, and line
// breaks where a header line is made.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "web/http/exchange.h"
#include "web/http/fetch.h"
#include "web/http/visit_page.h"
#include "web/net/address_rule.h"
#include "web/net/internet.h"

using namespace vidorra;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;
using Clock = std::chrono::steady_clock;

namespace {

CannedResponse raw(std::string bytes, bool closeAfter = true) {
  CannedResponse r;
  r.bytes = std::move(bytes);
  r.closeAfter = closeAfter;
  return r;
}

// Restores the facility's default limits and the body bound after a test.
class Robust : public ::testing::Test {
 protected:
  void TearDown() override {
    net::setDefaultLimits({});
    setMaxResponseBytes(kDefaultMaxResponseBytes);
  }
  std::string fetch(const std::string& target, std::string* failure = nullptr) {
    std::string url = server.url(target);
    VisitOptions o;
    o.failureOut = failure;
    return visitPage(url, o);
  }
  std::string lastRequest() {
    auto all = server.requests();
    return all.empty() ? std::string() : all.back();
  }
  RawHttpServer server;
};

TEST_F(Robust, BrokenAnswersAreFailuresWithAReason) {
  std::string flood = "HTTP/1.1 200 OK\r\n";
  while (flood.size() < 3 * 1024 * 1024) flood += "X-Flood: " + std::string(100, 'f') + "\r\n";
  struct Case {
    const char* what;
    CannedResponse answer;
  };
  const Case cases[] = {
      {"long Content-Length", raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a part")},
      {"chunked without its last chunk",
       raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n5\r\nworld\r\n")},
      {"chunk longer than sent", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100\r\nshort")},
      {"header flood", raw(flood)},
      {"redirect loop", respond("again", "Location: /broken\r\n", "302 Found")},
      {"redirect to a file", respond("", "Location: file:///etc/passwd\r\n", "302 Found")},
      {"redirect to ftp", respond("", "Location: ftp://127.0.0.1/x\r\n", "301 Moved")},
  };
  for (const Case& c : cases) {
    server.on("/broken", c.answer);
    std::string failure;
    const auto began = Clock::now();
    EXPECT_EQ(fetch("/broken", &failure), "") << c.what;
    EXPECT_FALSE(failure.empty()) << c.what;
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(20)) << c.what;
  }
  // A whole answer still arrives whole, and says nothing failed.
  server.on("/whole", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false));
  std::string failure = "x";
  EXPECT_EQ(fetch("/whole", &failure), "hello");
  EXPECT_EQ(failure, "");
}

TEST_F(Robust, BodiesPastTheBoundFail) {
  setMaxResponseBytes(1024 * 1024);
  const std::string big(3 * 1024 * 1024, 'b');
  server.on("/announced", respond(big));
  server.on("/unannounced", raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big));
  server.on("/fits", respond(std::string(1024 * 1024, 'f')));
  for (const char* target : {"/announced", "/unannounced"}) {
    std::string failure;
    EXPECT_EQ(fetch(target, &failure), "") << target;
    EXPECT_NE(failure, "") << target;
  }
  EXPECT_EQ(fetch("/fits").size(), 1024u * 1024);
  EXPECT_EQ(net::download(server.url("/announced"), 60000, 1024 * 1024), "");
}

TEST_F(Robust, CookiesStayWithTheHostThatSetThem) {
  RawHttpServer other("127.0.0.2");
  // The asked site redirects to another host, which sets a cookie.
  server.on("/away", respond("", "Location: " + other.url("/plant") + "\r\n", "302 Found"));
  other.on("/plant", respond("planted", "Set-Cookie: planted=1; path=/\r\n"));
  server.on("/check", respond("checked"));
  other.on("/check", respond("checked"));
  // And another host redirects to the asked site, which sets one.
  other.on("/home", respond("", "Location: " + server.url("/member") + "\r\n", "302 Found"));
  server.on("/member", respond("member", "Set-Cookie: member=secret; path=/\r\n"));

  EXPECT_EQ(visitPage(server.url("/away")), "planted");
  EXPECT_EQ(visitPage(other.url("/home")), "member");
  visitPage(server.url("/check"));
  visitPage(other.url("/check"));
  const std::string toAsked = lastRequest();
  const std::string toOther = other.requests().back();
  EXPECT_EQ(toAsked.find("planted="), std::string::npos) << toAsked;
  EXPECT_NE(toAsked.find("member=secret"), std::string::npos) << toAsked;
  EXPECT_NE(toOther.find("planted=1"), std::string::npos) << toOther;
  EXPECT_EQ(toOther.find("member="), std::string::npos) << toOther;
}

TEST_F(Robust, ACookieIsSentOnceWhateverItsPath) {
  // No path attribute: the page's directory is the cookie's path.
  server.on("/home/index.php", respond("set", "Set-Cookie: sid=abc\r\nSet-Cookie: lang=cn; path=/home\r\n"));
  server.on("/home/next", respond("next"));
  visitPage(server.url("/home/index.php"));
  visitPage(server.url("/home/next"));
  const std::string sent = lastRequest();
  const auto count = [&](const std::string& what) {
    int n = 0;
    for (auto at = sent.find(what); at != std::string::npos; at = sent.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("sid=abc"), 1) << sent;
  EXPECT_EQ(count("lang=cn"), 1) << sent;
}

TEST_F(Robust, ServersThatNeverAnswerAreGivenUp) {
  net::setDefaultLimits({30000, 300});
  CannedResponse silent;
  silent.stall = true;  // accepts, reads the request, sends nothing
  server.on("/silent", silent);
  CannedResponse trickle;
  trickle.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(99000, 't');
  trickle.dripBytes = 64;  // the header block, then a little body now and then
  trickle.dripIntervalMs = 20;
  server.on("/trickle", trickle);

  auto began = Clock::now();
  EXPECT_EQ(net::download(server.url("/silent")), "");
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(10));

  // A byte now and then keeps a transfer alive; the overall limit ends it.
  began = Clock::now();
  EXPECT_EQ(net::download(server.url("/trickle"), 600), "");
  EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(500));
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(10));

  // visitPage waits its own (longer) limit and gives its time-out text.
  std::string url = server.url("/silent");
  VisitOptions o;
  o.timeoutSeconds = 1;
  EXPECT_EQ(visitPage(url, o), timeoutText());
}

TEST_F(Robust, ConnectionsThatCannotBeOpenedAreGivenUp) {
  // A listening socket whose queue is full: further connections hang in
  // their handshake.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(c);
  }
  net::setDefaultLimits({300, 60000});
  const auto began = Clock::now();
  EXPECT_EQ(net::download("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x"), "");
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(10));
  for (int c : fillers) ::close(c);
  ::close(fd);
}

TEST_F(Robust, LineBreaksNeverStartAHeaderLine) {
  server.otherwise(respond("ok"));
  std::string url = server.url("/h");
  VisitOptions o;
  o.headers = "X-One: a\rInjected: 1\r\nX-Two: b\nInjected: 2\r\nX-Three: c\r\n";
  EXPECT_EQ(visitPage(url, o), "ok");
  const std::string sent = lastRequest();
  EXPECT_EQ(sent.find("Injected"), std::string::npos) << sent;
  EXPECT_NE(sent.find("X-Three: c\r\n"), std::string::npos) << sent;

  // An address with a line break in it is not requested at all (its
  // Referer line would carry the break).
  const std::size_t before = server.requests().size();
  std::string broken = server.url("/p\r\nInjected: 3");
  std::string failure;
  VisitOptions f;
  f.failureOut = &failure;
  EXPECT_EQ(visitPage(broken, f), "");
  EXPECT_NE(failure, "");
  EXPECT_EQ(server.requests().size(), before);
}

TEST(Origins, SameSchemeHostAndPortAsTransfersReadThem) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"http://127.0.0.2:18561/img/a.png", "http://127.0.0.2:18561", true},
      {"HTTP://Member.Example/x", "http://member.example:80", true},
      {"http://127.0.0.2:18561@evil.example/a.png", "http://127.0.0.2:18561", false},
      {"http://127.0.0.2:18561.evil.example/a.png", "http://127.0.0.2:18561", false},
      {"http://127.0.0.2:18562/a.png", "http://127.0.0.2:18561", false},
      {"https://127.0.0.2:18561/a.png", "http://127.0.0.2:18561", false},
      {"file:///etc/passwd", "http://127.0.0.2:18561", false},
      {"", "http://127.0.0.2:18561", false},
  };
  for (const Case& c : cases) EXPECT_EQ(net::sameOrigin(c.a, c.b), c.same) << c.a;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

TEST(AddressRule, EachAddressHasItsKind) {
  using net::AddressKind;
  struct Case {
    const char* text;
    std::optional<AddressKind> kind;
  };
  const Case cases[] = {
      {"8.8.8.8", AddressKind::publicAddress},
      {"93.184.216.34", AddressKind::publicAddress},
      {"127.0.0.1", AddressKind::loopback},
      {"127.255.0.9", AddressKind::loopback},
      {"10.1.2.3", AddressKind::privateUse},
      {"172.16.0.1", AddressKind::privateUse},
      {"172.31.255.255", AddressKind::privateUse},
      {"172.32.0.1", AddressKind::publicAddress},
      {"192.168.1.1", AddressKind::privateUse},
      {"100.64.0.1", AddressKind::privateUse},
      {"169.254.169.254", AddressKind::linkLocal},
      {"224.0.0.1", AddressKind::multicast},
      {"0.0.0.0", AddressKind::unspecified},
      {"255.255.255.255", AddressKind::reserved},
      {"::1", AddressKind::loopback},
      {"[::1]", AddressKind::loopback},
      {"::", AddressKind::unspecified},
      {"::ffff:127.0.0.1", AddressKind::loopback},
      {"[::ffff:7f00:1]", AddressKind::loopback},
      {"::ffff:10.0.0.1", AddressKind::privateUse},
      {"::ffff:8.8.8.8", AddressKind::publicAddress},
      {"::127.0.0.1", AddressKind::loopback},
      {"64:ff9b::a9fe:a9fe", AddressKind::linkLocal},
      {"fc00::1", AddressKind::uniqueLocal},
      {"fd12:3456::1", AddressKind::uniqueLocal},
      {"fe80::1", AddressKind::linkLocal},
      {"fe80::1%eth0", AddressKind::linkLocal},
      {"fec0::1", AddressKind::privateUse},
      {"ff02::1", AddressKind::multicast},
      {"2001:4860:4860::8888", AddressKind::publicAddress},
      {"localhost", std::nullopt},
      {"2130706433", std::nullopt},  // a name to the resolver, which reads it as 127.0.0.1
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(net::classifyAddressText(c.text), c.kind) << c.text;

  // Names go through the resolver the transfers use; what it gives is
  // classified.
  const auto resolved =
      resolveHosts({"localhost", "2130706433", "127.1", "no-such-host.invalid", "a/b"}, std::chrono::seconds(5));
  ASSERT_EQ(resolved.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(resolved[i].has_value()) << i;
    ASSERT_FALSE(resolved[i]->empty()) << i;
    for (const std::string& a : *resolved[i]) {
      ASSERT_TRUE(net::classifyAddressText(a)) << a;
      EXPECT_FALSE(net::isPublic(*net::classifyAddressText(a))) << a;
    }
  }
  EXPECT_FALSE(resolved[3].has_value());
  EXPECT_FALSE(resolved[4].has_value());
}

// Every kind of request a page causes refuses a hop to this machine that
// is no trusted site, the first hop as much as a redirect; a trusted site
// is reached. The recorder stands for a service on this machine.
TEST(AddressRule, RequestsAPageCausedReachNoServiceOfThisMachine) {
  test::RawHttpServer recorder;
  test::RawHttpServer page("127.0.0.7");
  page.on("/moved",
          test::respond("", "Location: " + recorder.url("/jsonrpc?method=aria2.addUri") + "\r\n", "302 Found"));
  page.on("/picture", test::respond("PNG"));
  const std::string site = "http://" + page.hostPort();

  // A raw request (link checks), an exchange (harvest pages) and a picture
  // download.
  const auto raw = [&](const std::string& url, const std::vector<std::string>& trusted) {
    net::Request r;
    r.url = url;
    r.publicOnly = true;
    r.trustedSites = trusted;
    net::Response response = net::perform(std::move(r));
    return response.error.empty() ? response.body : "error: " + response.error;
  };
  const auto exchange = [&](const std::string& url, const std::vector<std::string>& trusted) {
    ExchangeRecord record;
    record.address() = url;
    record.method() = "GET";
    record.followRedirects() = "\xD5\xE6";
    record.publicOnly = true;
    record.trustedSites = trusted;
    auto fetch = Fetch::exchange(std::move(record), std::chrono::seconds(10));
    fetch->wait();
    return fetch->record().failure.empty() ? fetch->record().page() : "error: " + fetch->record().failure;
  };
  const auto picture = [&](const std::string& url, const std::vector<std::string>& trusted) {
    const std::string bytes = net::downloadFromPage(url, trusted, 10000);
    return bytes.empty() ? std::string("error: ") + net::kPrivateAddressRefused : bytes;
  };
  const std::string refused = std::string("error: ") + net::kPrivateAddressRefused;
  for (const auto& get : {std::function(raw), std::function(exchange), std::function(picture)}) {
    EXPECT_EQ(get(page.url("/moved"), {site}), refused);
    EXPECT_EQ(get(page.url("/picture"), {}), refused);
    EXPECT_EQ(get(page.url("/picture"), {site}), "PNG");
  }
  EXPECT_TRUE(recorder.requests().empty());
  // Each kind asked the trusted page twice (the redirect, the picture);
  // the untrusted request never reached it.
  EXPECT_EQ(page.requests().size(), 6u);
}
