// visitPage: fetch a page or post a form with a time limit while the
// calling thread keeps handling its events (the fetch core's exchange with
// an event-loop wait).
#pragma once

#include <string>

#include "web/http/fetch.h"

namespace vidorra {

// Ends the visitPage calls made with it at once, from any thread: each
// waiting call gives up its exchange (the transfer is aborted through the
// internet facility, not left running) and returns empty bytes, its
// failure being cancelledFailure(); a call made once it is cancelled
// returns so without fetching. A call whose page had already arrived keeps
// it. Stays cancelled.
using VisitCancel = FetchCancel;

// The failure a cancelled call reports: "cancelled".
const std::string& cancelledFailure();

struct VisitOptions {
  int method = 0;                             // 1 = POST, anything else GET
  std::string proxy;                          // HTTP proxy "host:port"; empty = direct
  std::string headers;                        // extra request header lines, each ended by CRLF
  std::string body;                           // form body sent with POST
  std::string cookies;                        // cookie text; when not blank, the cookie store stays out
  int timeoutSeconds = 60;                    // time limit
  std::string* responseHeadersOut = nullptr;  // raw response header block
  int conversionMode = 0;                     // 1 UTF-8 -> GBK, 2 Big5 -> simplified GBK, else raw bytes
  std::string* cookiesOut = nullptr;          // "name=value;" per received cookie
  bool followRedirects = true;
  // Why the call gave no page: the failed exchange's reason, or that it
  // ran out of time; empty when a page arrived. Written when passed.
  std::string* failureOut = nullptr;
  // How the call ended: ok when a page arrived, httpStatus when it came
  // with an HTTP error status (its body is returned all the same),
  // timedOut when the time-out text was returned, cancelled, or the failed
  // exchange's outcome. Written when passed.
  net::Outcome* outcomeOut = nullptr;
  // Lets the caller end the call at once (see VisitCancel); it must outlive
  // the call.
  VisitCancel* cancel = nullptr;
};

// Fetches `url` and returns the body (converted as asked), timeoutText()
// when the limit passes first, or empty bytes for a blank address or a
// failed exchange (one that could not be opened, broke off, was cut short
// or grew too large). A call waiting on a thread whose event loops are
// told to end (the program is closing) gives up its exchange at once and
// returns empty bytes. An address without a scheme gets "http://" in
// front (net::withDefaultScheme), also in the caller's variable.
std::string visitPage(std::string& url, const VisitOptions& options = {});

// The same on a copy of the address, with every option at its default.
std::string visitPage(const std::string& url);

// The GBK text returned by a call that ran out of time.
const std::string& timeoutText();

}  // namespace vidorra
