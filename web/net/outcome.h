// How a transfer ended, in one shape for every layer: a kind the program
// decides by, the HTTP status where one counts, and the library's own
// words kept only as a detail for logs and JSON. The person always reads
// outcomeText(), never the detail; JSON carries outcomeCode() beside it.
//
// Pure values and texts: nothing here starts a transfer or needs a window.
#pragma once

#include <string>
#include <string_view>

namespace vidorra::net {

enum class OutcomeKind {
  ok,              // the transfer ended normally (an answer came whole)
  timedOut,        // a time limit passed: connect, stall, overall, or the caller's deadline
  refused,         // the server refused the connection
  noAnswer,        // the connection closed without an answer (empty reply, reset)
  hostNotFound,    // the host name does not resolve
  partial,         // the answer was cut short
  tooLarge,        // the answer grew past its bound
  httpStatus,      // an answer with an HTTP error status (httpStatus holds it)
  tls,             // the TLS connection could not be made or checked
  cancelled,       // aborted or cancelled before the end
  refusedAddress,  // the address leads to this machine or the local network (kPrivateAddressRefused)
  other,           // anything else (a request that could not be set up, a broken transfer ...)
};

struct Outcome {
  OutcomeKind kind = OutcomeKind::ok;
  int httpStatus = 0;  // OutcomeKind::httpStatus: the status code
  std::string detail;  // the library's or the server's own words; logs and JSON only
  bool ok() const { return kind == OutcomeKind::ok; }
};

// The outcome of libcurl's result code (a CURLcode); `detail` is kept as
// the detail. CURLE_OK gives ok.
Outcome outcomeOfCurlCode(int curlCode, std::string detail = {});

// An answer with `status`: ok below 400, an httpStatus outcome from 400 on.
Outcome outcomeOfHttpStatus(int status);

// The status code of a raw header block's first line ("HTTP/1.1 404 Not
// Found" gives 404); 0 when it is no HTTP status line with three digits.
int statusOfHeaders(std::string_view headers);

// A stable machine code for JSON: "ok", "timeout", "refused", "no-answer",
// "host-not-found", "partial", "too-large", "http-404" (the status code),
// "tls", "cancelled", "refused-address", "other".
std::string outcomeCode(const Outcome& outcome);

// What the person reads (UTF-8, as the window speaks): "连接超时",
// "连接被拒绝", "服务器没有回应", "找不到主机", "内容不完整", "内容过大",
// "HTTP 404", "TLS 连接失败", "已取消", kPrivateAddressRefused, "传输失败";
// "成功" for ok.
std::string outcomeText(const Outcome& outcome);

}  // namespace vidorra::net
