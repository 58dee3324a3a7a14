// visitPage on a thread with a Qt event loop: events keep flowing during
// the wait, and handlers may start visitPage calls of their own.
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "web/http/visit_page.h"

using namespace vidorra;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

namespace {

CannedResponse delayed(std::string body, int ms) {
  auto r = respond(std::move(body));
  r.delayMs = ms;
  return r;
}

TEST(VisitPageEventLoop, TimerEventsKeepArrivingUntilTheLimit) {
  RawHttpServer server;
  server.on("/slow", delayed("late", 5000));
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  std::string url = server.url("/slow");
  VisitOptions o;
  o.timeoutSeconds = 1;
  EXPECT_EQ(visitPage(url, o), timeoutText());
  EXPECT_GT(ticks, 20);
}

TEST(VisitPageEventLoop, HandlerStartsANestedCallThatEndsFirst) {
  RawHttpServer server;
  server.on("/outer", delayed("outer body", 1500));
  server.on("/inner", respond("inner body"));
  std::vector<std::string> order;
  QTimer::singleShot(50, [&] {
    std::string inner = server.url("/inner");
    order.push_back("inner " + visitPage(inner));
  });
  std::string outer = server.url("/outer");
  order.push_back("outer " + visitPage(outer));
  EXPECT_EQ(order, (std::vector<std::string>{"inner inner body", "outer outer body"}));
}

TEST(VisitPageEventLoop, OuterCallWhoseWorkerEndsDuringANestedCallStillGetsItsBody) {
  RawHttpServer server;
  server.on("/outer", delayed("outer body", 100));
  server.on("/inner", delayed("inner body", 1200));
  std::vector<std::string> order;
  QTimer::singleShot(10, [&] {
    std::string inner = server.url("/inner");
    order.push_back("inner " + visitPage(inner));
  });
  std::string outer = server.url("/outer");
  order.push_back("outer " + visitPage(outer));
  EXPECT_EQ(order, (std::vector<std::string>{"inner inner body", "outer outer body"}));
}

TEST(VisitPageEventLoop, NestedCallTimesOutAndOuterStillCompletes) {
  RawHttpServer server;
  server.on("/outer", delayed("outer body", 300));
  CannedResponse stall;
  stall.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nx";
  stall.stall = true;
  server.on("/stall", stall);
  std::string innerResult;
  QTimer::singleShot(10, [&] {
    std::string inner = server.url("/stall");
    VisitOptions o;
    o.timeoutSeconds = 1;
    innerResult = visitPage(inner, o);
  });
  std::string outer = server.url("/outer");
  EXPECT_EQ(visitPage(outer), "outer body");
  EXPECT_EQ(innerResult, timeoutText());
  EXPECT_TRUE(server.waitForClientClose(std::chrono::seconds(10)).has_value());
}

TEST(VisitPageEventLoop, ThreadsWithoutALoopWaitPlainly) {
  RawHttpServer server;
  server.on("/p", respond("plain"));
  std::string got;
  std::thread t([&] { got = visitPage(server.url("/p")); });
  t.join();
  EXPECT_EQ(got, "plain");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
