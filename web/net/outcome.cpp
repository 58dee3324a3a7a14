/*
 * Turns libcurl result codes and HTTP statuses into Outcome values, reads the status code from a
 * raw header block, and renders any Outcome as a stable machine code for JSON or a Chinese UTF-8
 * message for the person. Callers build an Outcome with outcomeOfCurlCode or outcomeOfHttpStatus,
 * then pass it to outcomeCode and outcomeText. The functions share no state.
 */
#include "web/net/outcome.h"

#include <curl/curl.h>

#include "web/net/address_rule.h"

namespace vidorra::net {

Outcome outcomeOfCurlCode(int curlCode, std::string detail) {
  // Any code not listed below keeps this kind; the detail is kept whatever the kind, and
  // httpStatus stays 0.
  OutcomeKind kind = OutcomeKind::other;
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK: kind = OutcomeKind::ok; break;
    case CURLE_OPERATION_TIMEDOUT: kind = OutcomeKind::timedOut; break;
    case CURLE_COULDNT_CONNECT: kind = OutcomeKind::refused; break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: kind = OutcomeKind::noAnswer; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: kind = OutcomeKind::hostNotFound; break;
    case CURLE_PARTIAL_FILE: kind = OutcomeKind::partial; break;
    case CURLE_FILESIZE_EXCEEDED: kind = OutcomeKind::tooLarge; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: kind = OutcomeKind::tls; break;
    case CURLE_ABORTED_BY_CALLBACK: kind = OutcomeKind::cancelled; break;
    default: break;
  }
  return Outcome{kind, 0, std::move(detail)};
}

Outcome outcomeOfHttpStatus(int status) {
  // Below 400 gives a default ok Outcome with no detail; this includes 0, which statusOfHeaders
  // returns for an unreadable first line.
  if (status < 400) return Outcome{};
  return Outcome{OutcomeKind::httpStatus, status, {}};
}

int statusOfHeaders(std::string_view headers) {
  if (headers.substr(0, 5) != "HTTP/") return 0;
  const auto space = headers.find(' ');
  // The first space must lie on the first line; with no line feed at all, find returns npos and
  // any space passes. For "HTTP/1.1 404 Not Found\r\n" the space is at 8 and the code taken is
  // "404".
  if (space == std::string_view::npos || space > headers.find('\n')) return 0;
  const std::string_view code = headers.substr(space + 1, 3);
  // The code is shorter than three characters when the block ends soon after the space, as in
  // "HTTP/1.1 40".
  if (code.size() != 3) return 0;
  int status = 0;
  for (char c : code) {
    if (c < '0' || c > '9') return 0;
    // For "404" the value goes 4, 40, 404.
    status = status * 10 + (c - '0');
  }
  return status;
}

std::string outcomeCode(const Outcome& outcome) {
  switch (outcome.kind) {
    case OutcomeKind::ok: return "ok";
    case OutcomeKind::timedOut: return "timeout";
    case OutcomeKind::refused: return "refused";
    case OutcomeKind::noAnswer: return "no-answer";
    case OutcomeKind::hostNotFound: return "host-not-found";
    case OutcomeKind::partial: return "partial";
    case OutcomeKind::tooLarge: return "too-large";
    // A status of 503 gives "http-503".
    case OutcomeKind::httpStatus: return "http-" + std::to_string(outcome.httpStatus);
    case OutcomeKind::tls: return "tls";
    case OutcomeKind::cancelled: return "cancelled";
    case OutcomeKind::refusedAddress: return "refused-address";
    case OutcomeKind::other: break;
  }
  // Reached for other and for any value outside the listed kinds.
  return "other";
}

std::string outcomeText(const Outcome& outcome) {
  switch (outcome.kind) {
    case OutcomeKind::ok: return "成功";
    case OutcomeKind::timedOut: return "连接超时";
    case OutcomeKind::refused: return "连接被拒绝";
    case OutcomeKind::noAnswer: return "服务器没有回应";
    case OutcomeKind::hostNotFound: return "找不到主机";
    case OutcomeKind::partial: return "内容不完整";
    case OutcomeKind::tooLarge: return "内容过大";
    case OutcomeKind::httpStatus: return "HTTP " + std::to_string(outcome.httpStatus);
    case OutcomeKind::tls: return "TLS 连接失败";
    case OutcomeKind::cancelled: return "已取消";
    case OutcomeKind::refusedAddress: return kPrivateAddressRefused;
    case OutcomeKind::other: break;
  }
  // The same fallback as outcomeCode: other and unlisted values get the generic transfer-failure
  // text.
  return "传输失败";
}

}  // namespace vidorra::net
