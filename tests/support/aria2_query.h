// Questions to the real aria2 of a test (tellActive, tellStopped ...): the
// whole result, for checking what aria2 holds. The program's own client
// keeps nothing of an answer but a download id, so the tests read aria2's
// answers here. Header-only: for tests that link vidorra_links.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "app/links/aria2_rpc.h"
#include "tests/support/aria2_process.h"
#include "web/net/internet.h"

namespace vidorra::test {

// The "result" of aria2's answer to method(params); null when aria2 gave
// none (no answer, an error, not JSON).
inline nlohmann::json aria2Result(const Aria2Process& aria, const std::string& method,
                                  nlohmann::json params = nlohmann::json::array()) {
  net::Request request;
  request.url = aria.rpcAddress;
  request.post = true;
  request.headers = "Content-Type: application/json\r\n";
  request.body = aria2::requestText("t", method, aria.secret, std::move(params));
  request.useCookieStore = false;
  request.totalTimeoutMs = 10000;
  const net::Response r = net::perform(std::move(request));
  const nlohmann::json doc = nlohmann::json::parse(r.body, nullptr, false);
  if (!r.error.empty() || !doc.is_object() || !doc.contains("result")) return nullptr;
  return doc["result"];
}

}  // namespace vidorra::test
