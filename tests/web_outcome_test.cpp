// How a transfer ended, as one outcome: each kind's text and code, libcurl's
// results mapped onto the kinds, and real transfers over loopback (a
// refused connection, an empty reply, a cut body, a body past its bound,
// an HTTP error status, a deadline) ending in their kind with the
// person's Chinese text, libcurl's own words kept only as the detail.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <string>

#include "tests/support/aria2_process.h"
#include "tests/support/raw_http_server.h"
#include "web/http/fetch.h"
#include "web/net/address_rule.h"
#include "web/net/internet.h"
#include "web/net/outcome.h"

using namespace vidorra;
using namespace std::chrono_literals;
using net::Outcome;
using net::OutcomeKind;
using vidorra::test::CannedResponse;
using vidorra::test::RawHttpServer;
using vidorra::test::respond;

// Checks net::Outcome from three sides. The first is the fixed code and Chinese text of each kind.
// The second is the mapping of libcurl's CURLcode values and HTTP status lines onto kinds. The
// third is real loopback transfers through net::perform and through the fetch core. A transfer's
// own outcome covers only the transport, so a 404 answer is ok there, while answerOutcome folds
// the HTTP status in. libcurl's message survives only as the detail, equal to the response's error
// text.
TEST(Outcome, EachKindHasItsTextAndCode) {
  const struct {
    Outcome outcome;
    const char* code;
    const char* text;
  } cases[] = {
      {{OutcomeKind::ok, 0, {}}, "ok", "成功"},
      {{OutcomeKind::timedOut, 0, {}}, "timeout", "连接超时"},
      {{OutcomeKind::refused, 0, {}}, "refused", "连接被拒绝"},
      {{OutcomeKind::noAnswer, 0, {}}, "no-answer", "服务器没有回应"},
      {{OutcomeKind::hostNotFound, 0, {}}, "host-not-found", "找不到主机"},
      {{OutcomeKind::partial, 0, {}}, "partial", "内容不完整"},
      {{OutcomeKind::tooLarge, 0, {}}, "too-large", "内容过大"},
      {{OutcomeKind::httpStatus, 404, {}}, "http-404", "HTTP 404"},
      {{OutcomeKind::httpStatus, 503, {}}, "http-503", "HTTP 503"},
      {{OutcomeKind::tls, 0, {}}, "tls", "TLS 连接失败"},
      {{OutcomeKind::cancelled, 0, {}}, "cancelled", "已取消"},
      {{OutcomeKind::refusedAddress, 0, {}}, "refused-address", "地址指向本机或内网，已拒绝"},
      // The detail never becomes the text.
      {{OutcomeKind::other, 0, "Weird server reply"}, "other", "传输失败"},
  };
  // ok() must be true exactly for the ok kind, whatever status or detail the row carries.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(net::outcomeCode(c.outcome), c.code);
    EXPECT_EQ(net::outcomeText(c.outcome), c.text);
    EXPECT_EQ(c.outcome.ok(), c.outcome.kind == OutcomeKind::ok);
  }
  // The refused-address text is the same constant the address rule reports.
  EXPECT_EQ(net::outcomeText({OutcomeKind::refusedAddress, 0, {}}), net::kPrivateAddressRefused);
}

TEST(Outcome, LibcurlResultsAndStatusesMapOntoTheKinds) {
  const struct {
    CURLcode code;
    OutcomeKind kind;
  } curl[] = {
      {CURLE_OK, OutcomeKind::ok},
      {CURLE_OPERATION_TIMEDOUT, OutcomeKind::timedOut},
      {CURLE_COULDNT_CONNECT, OutcomeKind::refused},
      {CURLE_GOT_NOTHING, OutcomeKind::noAnswer},
      {CURLE_RECV_ERROR, OutcomeKind::noAnswer},
      {CURLE_COULDNT_RESOLVE_HOST, OutcomeKind::hostNotFound},
      {CURLE_PARTIAL_FILE, OutcomeKind::partial},
      {CURLE_FILESIZE_EXCEEDED, OutcomeKind::tooLarge},
      {CURLE_SSL_CONNECT_ERROR, OutcomeKind::tls},
      {CURLE_PEER_FAILED_VERIFICATION, OutcomeKind::tls},
      {CURLE_ABORTED_BY_CALLBACK, OutcomeKind::cancelled},
      {CURLE_WEIRD_SERVER_REPLY, OutcomeKind::other},
  };
  // Every code passes its message through unchanged as the detail, whichever kind it maps to.
  for (const auto& c : curl) {
    const Outcome o = net::outcomeOfCurlCode(c.code, "curl's words");
    EXPECT_EQ(o.kind, c.kind) << c.code;
    EXPECT_EQ(o.detail, "curl's words");
  }

  // The 200 and 302 here count as ok; 400 and 500 become httpStatus, coded "http-" plus the
  // number.
  EXPECT_TRUE(net::outcomeOfHttpStatus(200).ok());
  EXPECT_TRUE(net::outcomeOfHttpStatus(302).ok());
  EXPECT_EQ(net::outcomeCode(net::outcomeOfHttpStatus(400)), "http-400");
  EXPECT_EQ(net::outcomeCode(net::outcomeOfHttpStatus(500)), "http-500");

  // Only the first line counts: "HTTP/" and a version, then three digits. A version without a
  // reason phrase works. A non-digit, a status found on a later line, or a missing "HTTP/" prefix
  // gives 0.
  const struct {
    const char* headers;
    int status;
  } lines[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 404},
      {"HTTP/2 200\r\n\r\n", 200},
      {"HTTP/1.0 500\r\n", 500},
      {"HTTP/1.1 2x0 OK\r\n\r\n", 0},
      {"HTTP/1.1\r\nX: 1 200\r\n", 0},
      {"garbage 200\r\n", 0},
      {"", 0},
  };
  for (const auto& l : lines) EXPECT_EQ(net::statusOfHeaders(l.headers), l.status) << l.headers;
}

// Real transfers over loopback end in their kind; the person's text is
// Chinese and never libcurl's English, which stays in the detail.
TEST(Outcome, RealTransfersEndInTheirKindWithTheChineseText) {
  RawHttpServer server;
  CannedResponse drop;
  drop.drop = true;
  server.on("/drop", drop);
  CannedResponse cut;
  cut.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort";
  cut.closeAfter = true;
  server.on("/cut", cut);
  server.on("/big", respond(std::string(5000, 'x')));
  server.on("/missing", respond("<html>gone</html>", {}, "404 Not Found"));
  server.on("/page", respond("hello"));
  // freeLoopbackPort gives a port with no listener, so connecting is refused.
  const std::string nobody = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/";

  const struct {
    std::string url;
    std::uint64_t maxBytes;
    OutcomeKind kind;      // the transfer's own
    const char* answered;  // answerOutcome's text
  } cases[] = {
      {nobody, 0, OutcomeKind::refused, "连接被拒绝"},
      {server.url("/drop"), 0, OutcomeKind::noAnswer, "服务器没有回应"},
      {server.url("/cut"), 0, OutcomeKind::partial, "内容不完整"},
      {server.url("/big"), 1000, OutcomeKind::tooLarge, "内容过大"},
      {server.url("/missing"), 0, OutcomeKind::ok, "HTTP 404"},
      {server.url("/page"), 0, OutcomeKind::ok, "成功"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    net::Request request;
    request.url = c.url;
    request.maxBodyBytes = c.maxBytes;
    // The 20 s ceiling is well above each row's own ending, so no row ends by time-out.
    request.totalTimeoutMs = 20000;
    const net::Response r = net::perform(request);
    EXPECT_EQ(r.outcome.kind, c.kind) << r.error;
    // The outcome's detail is always the response's error text, and for a failed row it is not
    // empty.
    EXPECT_EQ(r.outcome.detail, r.error);
    EXPECT_EQ(net::outcomeText(net::answerOutcome(r)), c.answered);
    if (c.kind != OutcomeKind::ok) EXPECT_FALSE(r.error.empty());
  }
  // status is 0 when no answer arrived, and otherwise the answer's number, 404 included.
  EXPECT_EQ(net::perform({.url = server.url("/missing")}).status, 404);
  EXPECT_EQ(net::perform({.url = server.url("/page")}).status, 200);
  EXPECT_EQ(net::perform({.url = nobody}).status, 0);

  // Through the fetch core: the same outcome for an exchange, the HTTP
  // status counted only as an answer's, and a deadline as a time-out.
  ExchangeRecord record;
  // address() and method() are written through as references on the record that each exchange
  // below reuses.
  record.address() = nobody;
  record.method() = "GET";
  auto refused = Fetch::exchange(record, 20s);
  EXPECT_EQ(refused->wait(), FetchEnd::failed);
  EXPECT_EQ(net::outcomeText(refused->outcome()), "连接被拒绝");
  EXPECT_EQ(refused->outcome().detail, refused->detail());

  record.address() = server.url("/missing");
  auto missing = Fetch::exchange(record, 20s);
  EXPECT_EQ(missing->wait(), FetchEnd::page);
  EXPECT_TRUE(missing->outcome().ok());
  // The exchange ends as a page with an ok outcome even though the status is 404; only
  // answerOutcome reports "http-404".
  EXPECT_EQ(missing->status(), 404);
  EXPECT_EQ(net::outcomeCode(missing->answerOutcome()), "http-404");

  CannedResponse stall;
  stall.stall = true;
  server.on("/stall", stall);
  record.address() = server.url("/stall");
  // The stall sends nothing, so the 200 ms deadline ends the exchange as timedOut.
  auto late = Fetch::exchange(record, 200ms);
  EXPECT_EQ(late->wait(), FetchEnd::timedOut);
  EXPECT_EQ(net::outcomeText(late->outcome()), "连接超时");

  // The cancel is switched before the exchange is created, so the exchange ends cancelled as soon
  // as it starts.
  FetchCancel cancel;
  cancel.cancel();
  auto cancelled = Fetch::exchange(record, 20s, &cancel);
  EXPECT_EQ(cancelled->wait(), FetchEnd::cancelled);
  EXPECT_EQ(net::outcomeCode(cancelled->outcome()), "cancelled");
}
