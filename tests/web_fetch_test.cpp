// The fetch core against a real loopback server: several transfers at once
// from one thread, each ending in its own typed way, one cancel for many.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "tests/support/raw_http_server.h"
#include "web/http/fetch.h"
#include "web/net/address_rule.h"

using namespace vidorra;
using namespace std::chrono_literals;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

namespace {

CannedResponse stalled() {
  CannedResponse stall;
  stall.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npartial";
  stall.stall = true;
  return stall;
}

class FetchCore : public ::testing::Test {
 protected:
  RawHttpServer server;
};

// One thread runs a page, a stalled transfer, a dropped connection and a
// refused address at once; the group hands each back with its own end,
// and all of them were under way together (the server saw every request
// before any of the stalled ones ended).
TEST_F(FetchCore, SeveralAtOnceFromOneThreadEachWithItsEnd) {
  server.on("/page", respond("hello"));
  server.on("/stall", stalled());
  CannedResponse drop;
  drop.drop = true;
  server.on("/drop", drop);

  FetchGroup group;
  std::map<Fetch*, std::string> names;
  auto add = [&](const std::string& name, std::string url, std::chrono::milliseconds limit) {
    auto f = Fetch::exchange(getRecord(url), limit);
    names[f.get()] = name;
    group.add(std::move(f));
  };
  add("stall", server.url("/stall"), 4s);
  add("stall2", server.url("/stall"), 4s);
  add("page", server.url("/page"), 30s);
  add("drop", server.url("/drop"), 30s);
  add("refused", "http://127.0.0.1:1/", 30s);
  ASSERT_TRUE(server.waitForRequests(4, 10s));

  std::map<std::string, std::shared_ptr<Fetch>> ended;
  while (auto f = group.next()) ended[names[f.get()]] = f;
  ASSERT_EQ(ended.size(), 5u);
  EXPECT_EQ(ended["page"]->end(), FetchEnd::page);
  EXPECT_EQ(ended["page"]->record().page(), "hello");
  EXPECT_EQ(ended["page"]->detail(), "");
  for (const char* name : {"stall", "stall2"}) {
    EXPECT_EQ(ended[name]->end(), FetchEnd::timedOut) << name;
    EXPECT_EQ(ended[name]->detail(), "timed out") << name;
  }
  for (const char* name : {"drop", "refused"}) {
    EXPECT_EQ(ended[name]->end(), FetchEnd::failed) << name;
    EXPECT_FALSE(ended[name]->detail().empty()) << name;
    EXPECT_EQ(ended[name]->record().page(), "") << name;
  }
  // The stalled transfers were ended, not left running (the page's
  // connection may stay open for reuse).
  EXPECT_TRUE(server.waitForOpenConnections(1, 10s));
  EXPECT_EQ(group.next(), nullptr);
}

// One cancel, switched from another thread, ends every fetch under it at
// once; a fetch started under it afterwards never reaches the network; an
// answer that had arrived whole stays.
TEST_F(FetchCore, OneCancelEndsManyAndKeepsWhatArrived) {
  server.on("/stall", stalled());
  server.on("/page", respond("kept"));
  FetchCancel cancel;
  auto done = Fetch::exchange(getRecord(server.url("/page")), 30s, &cancel);
  ASSERT_EQ(done->wait(), FetchEnd::page);

  FetchGroup group;
  for (int i = 0; i < 3; ++i) group.add(Fetch::exchange(getRecord(server.url("/stall")), 60s, &cancel));
  ASSERT_TRUE(server.waitForRequests(4, 10s));
  std::thread canceller([&] { cancel.cancel(); });
  int cancelled = 0;
  while (auto f = group.next()) {
    EXPECT_EQ(f->end(), FetchEnd::cancelled);
    EXPECT_EQ(f->detail(), "cancelled");
    ++cancelled;
  }
  canceller.join();
  EXPECT_EQ(cancelled, 3);
  EXPECT_TRUE(server.waitForOpenConnections(0, 10s));

  EXPECT_EQ(done->settle(), FetchEnd::page);
  EXPECT_EQ(done->record().page(), "kept");

  const std::size_t before = server.requests().size();
  auto late = Fetch::exchange(getRecord(server.url("/page")), 30s, &cancel);
  EXPECT_EQ(late->wait(), FetchEnd::cancelled);
  EXPECT_EQ(server.requests().size(), before);
}

// A raw request of the facility (what the aria2 client sends) goes through
// the same core; giving a fetch up ends its transfer at once.
TEST_F(FetchCore, RawRequestsAndGivingUp) {
  server.on("/rpc", respond("{\"result\":\"1\"}", "Content-Type: application/json\r\n"));
  server.on("/stall", stalled());
  net::Request r;
  r.url = server.url("/rpc");
  r.post = true;
  r.body = "{}";
  auto rpc = Fetch::request(r, 30s);
  ASSERT_EQ(rpc->wait(), FetchEnd::page);
  EXPECT_EQ(rpc->response().body, "{\"result\":\"1\"}");
  EXPECT_NE(rpc->response().headers.find("200 OK"), std::string::npos);

  net::Request s;
  s.url = server.url("/stall");
  auto stall = Fetch::request(s, 60s);
  ASSERT_TRUE(server.waitForRequests(2, 10s));
  std::thread giver([&] { stall->abandon(FetchEnd::interrupted); });
  EXPECT_EQ(stall->wait(), FetchEnd::interrupted);
  giver.join();
  EXPECT_TRUE(server.waitForClientClose(10s).has_value());

  // A deadline of zero ends at once, even for an answer that is quick.
  auto zero = Fetch::exchange(getRecord(server.url("/rpc")), 0ms);
  EXPECT_EQ(zero->wait(), FetchEnd::timedOut);
}

// A plain GET: "http://" in front of an address without one, redirects
// followed; for an address a page gave, only what it may reach.
TEST_F(FetchCore, APlainGetFollowsRedirectsAndReachesOnlyWhatItMay) {
  server.on("/moved", respond("", "Location: /page\r\n", "302 Found"));
  server.on("/page", respond("hello"));
  auto plain = Fetch::get(server.hostPort() + "/moved", {10s});
  EXPECT_EQ(plain->wait(), FetchEnd::page);
  EXPECT_EQ(plain->record().page(), "hello");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].rfind("GET /page HTTP/1.1\r\n", 0), 0u) << server.requests()[1];

  // This machine is no public address; a trusted site on it is reached.
  auto refused = Fetch::get(server.url("/page"), {10s, true});
  EXPECT_EQ(refused->wait(), FetchEnd::failed);
  EXPECT_EQ(refused->record().failure, net::kPrivateAddressRefused);
  auto trusted = Fetch::get(server.url("/page"), {10s, true, {"http://" + server.hostPort()}});
  EXPECT_EQ(trusted->wait(), FetchEnd::page);
  EXPECT_EQ(trusted->record().page(), "hello");
  EXPECT_EQ(server.requests().size(), 3u);
}

}  // namespace
