// Link checks against the demo's file server (HEAD, ranged GETs, a refused
// HEAD, a chunked answer, a redirect, 404, 410, 500, a refused connection)
// through the library and `vidorra-cli links --check`; servers that ignore
// the range, stall or answer garbage; the history file: its mode, a damaged
// file moved aside, files it refuses, and two processes writing it at once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/links/history.h"
#include "app/links/link_check.h"
#include "app/links/real_address.h"
#include "tests/support/demo_catalogue.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/scratch_folder.h"
#include "web/net/address_rule.h"
#include "web/net/internet.h"

using namespace vidorra;
using links::LinkCheck;
using links::LinkState;
using json = nlohmann::json;
using Site = demo::CatalogueSite;

namespace {

using vidorra::test::readAll;

// A fresh folder of the test's own, removed afterwards.
struct TempFolder {
  TempFolder() {
    char name[] = "/tmp/link_check_test.XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

class LinkCheckDemo : public test::DemoCatalogueSuite {};

struct Expected {
  const char* path;  // how the real address ends
  LinkState state;
  bool sized;  // the file's size is known
  std::optional<int> status;
  const char* reason;  // how the reason begins
};

// The demo's check entry, link by link.
const Expected kCheckEntry[] = {
    {"/down/20200195/1/ok.mp4", LinkState::ok, true, 200, ""},
    {"/down/20200195/2/wrapped.mp4", LinkState::ok, true, 200, ""},
    {"/check/nohead/20200195/3/nohead.mp4", LinkState::ok, true, 206, ""},
    {"/check/nolength/20200195/4/nolength.mp4", LinkState::ok, false, 206, ""},
    {"/check/redirect/20200195/5/moved.mp4", LinkState::ok, true, 200, ""},
    {"/check/missing/20200195/6/missing.mp4", LinkState::missing, false, 404, "HTTP 404"},
    {"/check/gone/20200195/7/gone.mp4", LinkState::missing, false, 410, "HTTP 410"},
    {"/check/broken/20200195/8/broken.mp4", LinkState::error, false, 500, "HTTP 500"},
    // On this machine, and no site of the settings: never connected to.
    {"127.0.0.1:1/refused.mp4", LinkState::error, false, std::nullopt, "地址指向本机或内网，已拒绝"},
    {"|/", LinkState::unchecked, false, std::nullopt, "ed2k 链接不是网页链接"},
    {"dn=check.mp4", LinkState::unchecked, false, std::nullopt, "magnet 链接不是网页链接"},
    {"%%%", LinkState::unchecked, false, std::nullopt, "链接不能还原为地址"},
};

// The options of a check that may probe a test server on loopback.
links::CheckOptions trusting(const std::string& site) {
  links::CheckOptions options;
  options.trustedSites = {site};
  return options;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A few lines of an FTP server on loopback: enough for a size query
// (USER, PASS, PWD, CWD, TYPE, SIZE, REST), /file.bin being 4321 bytes
// and any other name missing. Serves one connection at a time until it
// goes.
class TinyFtpServer {
 public:
  TinyFtpServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listenFd_, 8) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) return;
        serve(fd);
        ::close(fd);
      }
    });
  }
  ~TinyFtpServer() {
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string url(const std::string& path) const { return "ftp://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  static void say(int fd, const std::string& line) { (void)!::write(fd, line.data(), line.size()); }
  static void serve(int fd) {
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    say(fd, "220 ready\r\n");
    std::string pending;
    char buffer[512];
    for (;;) {
      const auto end = pending.find("\r\n");
      if (end == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        pending.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 2);
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "USER") say(fd, "331 password\r\n");
      else if (verb == "PASS") say(fd, "230 in\r\n");
      else if (verb == "PWD") say(fd, "257 \"/\"\r\n");
      else if (verb == "CWD") say(fd, "250 ok\r\n");
      else if (verb == "TYPE") say(fd, "200 ok\r\n");
      else if (verb == "SIZE") say(fd, line == "SIZE file.bin" ? "213 4321\r\n" : "550 no such file\r\n");
      else if (verb == "REST") say(fd, "350 ok\r\n");
      else if (verb == "QUIT") return say(fd, "221 bye\r\n");
      else say(fd, "502 not here\r\n");
    }
  }

  int listenFd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

TEST_F(LinkCheckDemo, EachAnswerOfTheFileServerHasItsState) {
  const auto page = pageLinks(Site::kCheckEntry);
  ASSERT_EQ(page.size(), std::size(kCheckEntry));
  for (int jobs : {1, 4}) {
    links::CheckOptions options;
    options.jobs = jobs;
    const std::vector<LinkCheck> checks = links::checkLinks(page, options);
    ASSERT_EQ(checks.size(), page.size());
    for (std::size_t i = 0; i < page.size(); ++i) {
      const Expected& want = kCheckEntry[i];
      const std::string real = links::prepare(page[i]).real;
      SCOPED_TRACE(real + " jobs " + std::to_string(jobs));
      EXPECT_TRUE(endsWith(real, want.path));
      EXPECT_EQ(checks[i].state, want.state) << checks[i].reason;
      EXPECT_EQ(checks[i].status, want.status);
      EXPECT_EQ(checks[i].reason.rfind(want.reason, 0), 0u) << checks[i].reason;
      const int number = static_cast<int>(i) + 1;
      if (want.sized) EXPECT_EQ(checks[i].size, site->downloadFile(Site::linkDemoId(Site::kCheckEntry), number).size());
      else EXPECT_EQ(checks[i].size, std::nullopt);
    }
  }
}

TEST_F(LinkCheckDemo, CliPrintsStatesInTextAndJsonAndExitsZero) {
  const auto cli = [&](const std::vector<std::string>& args) {
    return test::runProgram(VIDORRA_CLI, args, {{"VIDORRA_SETTINGS", sites->settingsPath}}, 60);
  };
  const auto text = cli({"links", "--url", linkDemoPath(Site::kCheckEntry), "--check"});
  ASSERT_EQ(text.status, 0) << text.err;
  std::istringstream lines(text.out);
  std::vector<std::string> rows;
  for (std::string l; std::getline(lines, l);) rows.push_back(l);
  ASSERT_EQ(rows.size(), std::size(kCheckEntry)) << text.out;
  const std::string base = sites->catalogueBase;
  EXPECT_EQ(rows[0], "ok\t" + std::to_string(site->downloadFile(Site::linkDemoId(Site::kCheckEntry), 1).size()) + "\t" +
                         base + "/down/20200195/1/ok.mp4");
  EXPECT_EQ(rows[3], "ok\t-\t" + base + "/check/nolength/20200195/4/nolength.mp4");
  EXPECT_EQ(rows[5], "missing\t-\t" + base + "/check/missing/20200195/6/missing.mp4");
  EXPECT_EQ(rows[8], "error\t-\thttp://127.0.0.1:1/refused.mp4");
  EXPECT_EQ(rows[11], "unchecked\t-\tthunder://QUFodHRwOi8v%%%");

  const auto js = cli({"links", "--url", linkDemoPath(Site::kCheckEntry), "--check", "--json"});
  ASSERT_EQ(js.status, 0) << js.err;
  const json doc = json::parse(js.out);
  ASSERT_EQ(doc.size(), std::size(kCheckEntry));
  EXPECT_EQ(doc[2]["check"], json({{"state", "ok"}, {"size", 111}, {"status", 206}, {"reason", ""}, {"code", ""}}));
  EXPECT_EQ(doc[6]["check"],
            json({{"state", "missing"}, {"size", nullptr}, {"status", 410}, {"reason", "HTTP 410"}, {"code", ""}}));
  EXPECT_EQ(doc[7]["check"]["code"], "http-500");
  EXPECT_EQ(doc[9]["check"]["state"], "unchecked");
  EXPECT_EQ(doc[9]["real"], links::prepare(pageLinks(Site::kCheckEntry)[9]).real);

  // The aria2 input file has no room for a state.
  EXPECT_EQ(cli({"links", "--url", linkDemoPath(Site::kCheckEntry), "--check", "--format", "aria2"}).status, 2);
}

TEST_F(LinkCheckDemo, AHundredLinksAreAllThere) {
  const auto page = pageLinks(Site::kManyChecksEntry);
  ASSERT_EQ(page.size(), static_cast<std::size_t>(Site::kManyChecksCount));
  const std::vector<LinkCheck> checks = links::checkLinks(page, {});
  for (std::size_t i = 0; i < checks.size(); ++i) {
    EXPECT_EQ(checks[i].state, LinkState::ok) << i << ": " << checks[i].reason;
    EXPECT_EQ(checks[i].status, 200);
  }
}

// A server that gives no length and ignores the range, streaming a long
// file whole: the check asks for one byte after the HEAD, reads at most
// that, and ends at once. A HEAD with a length is all a file needs.
TEST(LinkCheck, ALongBodyIsCutOffAfterItsFirstByte) {
  test::RawHttpServer server;
  test::CannedResponse stream;
  stream.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  stream.repeat = "1000\r\n" + std::string(4096, 'x') + "\r\n";
  stream.repeatCount = 20000;  // 80 MB
  server.on("/stream", stream);
  test::CannedResponse sized;
  sized.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n";
  server.on("/sized", sized);
  const auto checks = links::checkAddresses({server.url("/stream"), server.url("/sized")}, trusting(server.url()));
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].state, LinkState::ok) << checks[0].reason;
  EXPECT_EQ(checks[0].status, 200);
  EXPECT_EQ(checks[0].size, std::nullopt);
  EXPECT_EQ(checks[1].state, LinkState::ok) << checks[1].reason;
  EXPECT_EQ(checks[1].size, 50000000u);
  std::vector<std::string> asked;
  for (const std::string& r : server.requests()) {
    const std::string line = r.substr(0, r.find(' ', r.find(' ') + 1));
    asked.push_back(line + (r.find("\r\nRange: bytes=0-0\r\n") != std::string::npos ? " ranged" : ""));
  }
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"GET /stream ranged", "HEAD /sized", "HEAD /stream"}));
}

TEST(LinkCheck, SilenceAndGarbageAreErrorsWithTheirReason) {
  test::RawHttpServer server;
  test::CannedResponse stall;
  stall.bytes = "";
  stall.stall = true;
  server.on("/silent", stall);
  test::CannedResponse garbage;
  garbage.bytes = "not http at all\r\n\r\n";
  garbage.closeAfter = true;
  server.on("/garbage", garbage);
  links::CheckOptions options = trusting(server.url());
  options.limit = std::chrono::milliseconds(500);
  const auto checks = links::checkAddresses({server.url("/silent"), server.url("/garbage"), "http:no-host"}, options);
  EXPECT_EQ(checks[0].state, LinkState::error);
  EXPECT_EQ(checks[0].reason, "连接超时");
  EXPECT_EQ(checks[0].code, "timeout");
  EXPECT_EQ(checks[1].state, LinkState::error);
  EXPECT_FALSE(checks[1].reason.empty());
  EXPECT_EQ(checks[2].state, LinkState::unchecked);
}

// HarvestJobs links at a time: with answers that take a second, the
// server sees exactly that many requests at first. A cancel ends the
// probes under way and those not started at once.
TEST(LinkCheck, AFewAtATimeAndACancelEndsThemAll) {
  test::RawHttpServer server;
  test::CannedResponse slow = test::respond("hello");
  slow.delayMs = 1000;
  server.otherwise(slow);
  std::vector<std::string> addresses;
  for (int i = 0; i < 6; ++i) addresses.push_back(server.url("/f" + std::to_string(i)));
  links::CheckOptions options = trusting(server.url());
  options.jobs = 2;
  std::vector<LinkCheck> checks;
  std::thread run([&] { checks = links::checkAddresses(addresses, options); });
  ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.requests().size(), 2u);
  run.join();
  ASSERT_EQ(checks.size(), addresses.size());
  for (const LinkCheck& c : checks) EXPECT_EQ(c.state, LinkState::ok) << c.reason;

  test::CannedResponse stall;
  stall.stall = true;
  server.otherwise(stall);
  FetchCancel cancel;
  options.cancel = &cancel;
  const auto started = std::chrono::steady_clock::now();
  run = std::thread([&] { checks = links::checkAddresses(addresses, options); });
  ASSERT_TRUE(server.waitForRequests(8, std::chrono::seconds(10)));
  cancel.cancel();
  run.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  for (const LinkCheck& c : checks) {
    EXPECT_EQ(c.state, LinkState::error);
    EXPECT_EQ(c.reason, "已取消");
    EXPECT_EQ(c.code, "cancelled");
  }
}

// A hostile page's link whose ranged GET is redirected to a service on
// this machine (aria2's JSON-RPC over GET, say) reaches nothing there: the
// address connected to is checked on every hop, not only the first, and
// a page's own loopback host is refused unless it is a trusted site.
TEST(LinkCheck, ARedirectToThisMachineReachesNothing) {
  test::RawHttpServer recorder;
  test::RawHttpServer hostile("127.0.0.5");
  const std::string payload = recorder.url("/jsonrpc?method=aria2.addUri&id=1&params=WyJodHRwOi8vZXZpbC9wIl0=");
  test::CannedResponse refuseHead = test::respond("", "", "405 Method Not Allowed");
  hostile.on("/video.rmvb", test::respond("", "Location: " + payload + "\r\n", "302 Found"));
  hostile.on(
      "/named.rmvb",
      test::respond("", "Location: http://localhost:" + std::to_string(recorder.port()) + "/x\r\n", "302 Found"));
  hostile.on("/mapped.rmvb",
             test::respond("", "Location: http://[::ffff:127.0.0.1]:" + std::to_string(recorder.port()) + "/x\r\n",
                           "302 Found"));
  struct Case {
    const char* what;
    std::vector<std::string> trusted;
    std::string address;
    bool hostileAsked;
  };
  const std::string site = "http://" + hostile.hostPort();
  const Case cases[] = {
      {"a page on loopback that is no trusted site", {}, hostile.url("/video.rmvb"), false},
      {"a trusted site redirecting elsewhere on loopback", {site}, hostile.url("/video.rmvb"), true},
      {"a redirect to a name of this machine", {site}, hostile.url("/named.rmvb"), true},
      {"a redirect to an IPv4-mapped address", {site}, hostile.url("/mapped.rmvb"), true},
      {"loopback written as one number", {}, "http://2130706433:" + std::to_string(recorder.port()) + "/x", false},
  };
  for (const Case& c : cases) {
    const std::size_t before = hostile.requests().size();
    links::CheckOptions options;
    options.trustedSites = c.trusted;
    const auto checks = links::checkAddresses({c.address}, options);
    ASSERT_EQ(checks.size(), 1u) << c.what;
    EXPECT_EQ(checks[0].state, LinkState::error) << c.what;
    EXPECT_EQ(checks[0].reason, net::kPrivateAddressRefused) << c.what;
    EXPECT_EQ(hostile.requests().size() > before, c.hostileAsked) << c.what;
  }
  EXPECT_TRUE(recorder.requests().empty()) << recorder.requests().front();
  // The trusted site itself is checked as before.
  hostile.on("/there.mp4", test::respond("x"));
  links::CheckOptions options;
  options.trustedSites = {site};
  EXPECT_EQ(links::checkAddresses({hostile.url("/there.mp4")}, options)[0].state, LinkState::ok);
}

// Links that never answer: each probe ends at its own limit, and the check
// as a whole at its deadline, leaving the links not probed by then
// unchecked with the reason.
TEST(LinkCheck, TheWholeCheckEndsAtItsDeadline) {
  test::RawHttpServer server;
  test::CannedResponse stall;
  stall.stall = true;
  server.otherwise(stall);
  std::vector<std::string> addresses;
  for (int i = 0; i < 12; ++i) addresses.push_back(server.url("/f" + std::to_string(i)));
  links::CheckOptions options = trusting(server.url());
  options.jobs = 2;
  options.limit = std::chrono::seconds(30);
  options.deadline = std::chrono::milliseconds(1500);
  const auto checks = links::checkAddresses(addresses, options);
  ASSERT_EQ(checks.size(), addresses.size());
  for (const LinkCheck& c : checks) {
    EXPECT_EQ(c.state, LinkState::unchecked);
    EXPECT_EQ(c.reason, links::kDeadlineReason);
    EXPECT_EQ(c.code, links::kDeadlineCode);
  }
  // Two at a time: the first two were asked, the rest never were.
  EXPECT_EQ(server.requests().size(), 2u);
}

// An ftp link is checked by its size; it has no HTTP status.
TEST(LinkCheck, FtpLinksAreCheckedByTheirSize) {
  TinyFtpServer ftp;
  links::CheckOptions options = trusting(ftp.url("/"));
  options.limit = std::chrono::seconds(10);
  const auto checks = links::checkAddresses({ftp.url("/file.bin"), ftp.url("/gone.bin")}, options);
  EXPECT_EQ(checks[0].state, LinkState::ok) << checks[0].reason;
  EXPECT_EQ(checks[0].size, 4321u);
  EXPECT_EQ(checks[0].status, std::nullopt);
  EXPECT_EQ(checks[1].state, LinkState::error);
  EXPECT_FALSE(checks[1].reason.empty());
}

TEST(LinkCheck, AnswersAreJudgedByStatusAndLength) {
  struct Case {
    const char* headers;
    bool ranged;
    std::optional<LinkState> state;  // null: ask for one byte
    std::optional<std::uint64_t> size;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", false, LinkState::ok, 12},
      {"HTTP/1.1 200 OK\r\ncontent-length:  7 \r\n\r\n", false, LinkState::ok, 7},
      {"HTTP/1.1 200 OK\r\n\r\n", false, std::nullopt, std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, std::nullopt, std::nullopt},
      {"HTTP/1.1 405 Method Not Allowed\r\n\r\n", false, std::nullopt, std::nullopt},
      {"HTTP/1.1 501 Not Implemented\r\n\r\n", false, std::nullopt, std::nullopt},
      {"HTTP/1.1 405 Method Not Allowed\r\n\r\n", true, LinkState::error, std::nullopt},
      {"HTTP/1.1 206 Partial Content\r\nContent-Length: 1\r\nContent-Range: bytes 0-0/999\r\n\r\n", true, LinkState::ok,
       999},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/*\r\n\r\n", true, LinkState::ok, std::nullopt},
      {"HTTP/1.1 200 OK\r\n\r\n", true, LinkState::ok, std::nullopt},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n", false, LinkState::missing, std::nullopt},
      {"HTTP/1.1 410 Gone\r\n\r\n", true, LinkState::missing, std::nullopt},
      {"HTTP/1.1 403 Forbidden\r\n\r\n", false, LinkState::error, std::nullopt},
      {"HTTP/1.1 302 Found\r\n\r\n", false, LinkState::error, std::nullopt},
      {"HTTP/1.1 2x0 OK\r\n\r\n", false, LinkState::error, std::nullopt},
      {"", true, LinkState::error, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.headers) + (c.ranged ? " ranged" : ""));
    const auto judged = links::judgeAnswer(c.headers, c.ranged);
    ASSERT_EQ(judged.has_value(), c.state.has_value());
    if (!judged) continue;
    EXPECT_EQ(judged->state, *c.state);
    EXPECT_EQ(judged->size, c.size);
    EXPECT_EQ(judged->reason.empty(), *c.state == LinkState::ok);
  }
}

TEST(History, RowsAreKeptInAFileOfTheUsersAlone) {
  TempFolder dir;
  const std::string path = dir.path + "/sub/history.sqlite";
  {
    links::History h;
    ASSERT_TRUE(h.open(path)) << h.error();
    EXPECT_FALSE(h.wasSent("http://a/1", "http://aria/jsonrpc"));
    // Text from a page goes in as data, quotes and all.
    ASSERT_TRUE(h.add({"http://a/1", "http://site/x.html", "标题 '); DROP TABLE sent; --", 1765000000,
                       "http://aria/jsonrpc", "0123456789abcdef"}));
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  links::History h;
  ASSERT_TRUE(h.open(path)) << h.error();
  EXPECT_TRUE(h.notice().empty());
  EXPECT_TRUE(h.wasSent("http://a/1", "http://aria/jsonrpc"));
  EXPECT_FALSE(h.wasSent("http://a/1", "http://other/jsonrpc"));
  const auto rows = h.rows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].entryTitle, "标题 '); DROP TABLE sent; --");
  EXPECT_EQ((*rows)[0].time, 1765000000);
  ASSERT_TRUE(h.clear());
  EXPECT_TRUE(h.rows()->empty());
}

TEST(History, ADamagedFileIsMovedAsideOnceAndAFreshOneStarted) {
  TempFolder dir;
  const std::string path = dir.path + "/history.sqlite";
  // Damage of two kinds: not a database at all, and a database whose pages
  // were overwritten.
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directories(dir.path);
    std::string garbage;
    if (kind == 0) {
      for (int i = 0; i < 400; ++i) garbage += "garbage ";
    } else {
      links::History h;
      ASSERT_TRUE(h.open(path));
      for (int i = 0; i < 200; ++i) ASSERT_TRUE(h.add({"http://a/" + std::to_string(i), "", "", i, "x", "g"}));
    }
    if (kind == 1) {
      garbage = readAll(path);
      for (std::size_t i = 1024; i < garbage.size(); i += 7) garbage[i] = static_cast<char>(0xA5);
    }
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << garbage;
    }
    ::chmod(path.c_str(), 0600);
    links::History h;
    ASSERT_TRUE(h.open(path)) << h.error();
    EXPECT_NE(h.notice().find("was damaged"), std::string::npos);
    ASSERT_TRUE(h.add({"http://a/1", "", "", 1, "x", "g"}));
    std::vector<std::string> aside;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
      if (e.path().filename().string().rfind("history.sqlite.damaged-", 0) == 0) aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readAll(aside[0]), garbage);  // kept as it was
    links::History again;
    ASSERT_TRUE(again.open(path)) << again.error();
    EXPECT_TRUE(again.notice().empty());
    EXPECT_TRUE(again.wasSent("http://a/1", "x"));
  }
}

TEST(History, FilesNotTheUsersAloneAreNotUsed) {
  TempFolder dir;
  const std::string target = dir.path + "/real.sqlite";
  {
    links::History h;
    ASSERT_TRUE(h.open(target));
  }
  // A file of an earlier copy that others may read becomes the user's alone.
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  {
    links::History h;
    ASSERT_TRUE(h.open(target)) << h.error();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  const std::string link = dir.path + "/link.sqlite";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  links::History h;
  EXPECT_FALSE(h.open(link));
  EXPECT_TRUE(h.refused());
  EXPECT_NE(h.error().find("symbolic link"), std::string::npos);
  ::chmod(target.c_str(), 0666);
  EXPECT_FALSE(h.open(target));
  EXPECT_TRUE(h.refused());
  EXPECT_NE(h.error().find("others can write it"), std::string::npos);
  EXPECT_FALSE(h.open(dir.path));
  EXPECT_TRUE(h.refused());
}

TEST(History, TwoProcessesWritingAtOnceLoseNothing) {
  TempFolder dir;
  const std::string path = dir.path + "/history.sqlite";
  // Four copies opening one new file at once: the first open of a new file
  // is where they meet (the journal mode is changed without waiting).
  constexpr int kRows = 150;
  constexpr int kCopies = 4;
  pid_t children[kCopies];
  for (int c = 0; c < kCopies; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      // A child says why it failed: the parent sees only its exit status.
      links::History h;
      if (!h.open(path)) {
        std::fprintf(stderr, "child %d: open: %s\n", c, h.error().c_str());
        ::_exit(2);
      }
      for (int i = 0; i < kRows; ++i)
        if (!h.add({"http://a/" + std::to_string(c) + "/" + std::to_string(i), "", "", i, "x", "g"})) {
          std::fprintf(stderr, "child %d: add %d: %s\n", c, i, h.error().c_str());
          ::_exit(3);
        }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  links::History h;
  ASSERT_TRUE(h.open(path)) << h.error();
  EXPECT_EQ(h.rows()->size(), std::size_t{kCopies} * kRows);
}
