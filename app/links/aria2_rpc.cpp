/*
 * Builds the request texts sent to aria2 and reads its answers. Every request is a JSON-RPC 2.0
 * object whose params start with "token:" plus the secret when one is given; a multicall gives
 * each nested call its own token. Each answer first goes through readEnvelope: a SAX pass that
 * only counts nesting depth, then a full parse, then checks of "jsonrpc", the id and result or
 * error. readResult then keeps only what the Expect asks for. parseMulticallAnswer adds a check
 * that the result is a list with exactly one item per call.
 */
#include "app/links/aria2_rpc.h"

#include <algorithm>

#include <cstddef>
#include <cstdint>

namespace vidorra::aria2 {

namespace {

// A reading pass that builds nothing: it only follows how deep the text
// nests and stops at the first level past the limit, so a hostile answer
// of many thousand brackets never becomes a tree (whose copy or
// destruction would recurse once per level).
class DepthCheck : public nlohmann::json_sax<json> {
 public:
  // Set once nesting passes kMaxAnswerDepth, so readEnvelope can tell a depth refusal apart from a
  // syntax error, since both make sax_parse return false.
  bool tooDeep = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  // Returning false stops the pass with tooDeep still false; readEnvelope then leaves the syntax
  // error to the full parse, which reports it as not JSON.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // With kMaxAnswerDepth 8, the ninth opening bracket makes depth 9, sets tooDeep and stops the
  // pass before anything deeper is read.
  bool enter() {
    if (++depth_ > kMaxAnswerDepth) tooDeep = true;
    return !tooDeep;
  }
  bool leave() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

}  // namespace

std::string requestText(std::string_view id, std::string_view method, const std::optional<std::string>& secret,
                        json params) {
  json all = json::array();
  if (secret) all.push_back("token:" + *secret);
  // The caller's parameters come after the token, so the token is always the first parameter.
  for (auto& p : params) all.push_back(std::move(p));
  const json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(all)}};
  // Texts that are not UTF-8 are sent with U+FFFD in place of their bad bytes.
  return request.dump(-1, ' ', false, json::error_handler_t::replace);
}

json addUriParams(std::string_view uri, const std::optional<std::string>& out, const std::optional<std::string>& dir,
                  const std::optional<std::string>& referer, const std::optional<std::string>& cookie) {
  json options = json::object();
  if (out) options["out"] = *out;
  if (dir) options["dir"] = *dir;
  if (referer) options["referer"] = *referer;
  // The shape is [[uri], options], where options may be an empty object; addCookieHeader relies on
  // the options sitting at index 1.
  json params = json::array({json::array({uri}), options});
  if (cookie) addCookieHeader(params, *cookie);
  return params;
}

void addCookieHeader(json& addUriParameters, const std::string& cookie) {
  // Replaces any "header" list already in the options with this single Cookie line.
  addUriParameters[1]["header"] = json::array({"Cookie: " + cookie});
}

std::string addUriRequest(std::string_view id, const std::optional<std::string>& secret, std::string_view uri,
                          const std::optional<std::string>& out, const std::optional<std::string>& dir) {
  // This form never adds a referer or a cookie.
  return requestText(id, "aria2.addUri", secret, addUriParams(uri, out, dir));
}

std::string multicallRequest(std::string_view id, const std::optional<std::string>& secret,
                             const std::vector<Call>& calls) {
  json list = json::array();
  for (const Call& c : calls) {
    json params = json::array();
    // The token is repeated inside every nested call, not put on the outer request.
    if (secret) params.push_back("token:" + *secret);
    for (const json& p : c.params) params.push_back(p);
    list.push_back({{"methodName", c.method}, {"params", std::move(params)}});
  }
  // system.multicall takes one parameter: the list of calls wrapped in a one-item array.
  const json request = {
      {"jsonrpc", "2.0"}, {"id", id}, {"method", "system.multicall"}, {"params", json::array({std::move(list)})}};
  return request.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// aria2 writes lengths as decimal strings; -1 for anything else.
std::int64_t lengthOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return -1;
  const std::string& text = it->get_ref<const std::string&>();
  // At most 18 digits, so value * 10 + digit stays below the int64 limit. An empty text or a sign
  // such as "-5" gives -1.
  if (text.empty() || text.size() > 18) return -1;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Takes from a result what `expect` asks for.
void readResult(const json& result, Expect expect, Answer& a) {
  a.kind = Answer::Kind::result;
  switch (expect) {
    case Expect::gid:
      // A result that is not a 16-hex-digit string still counts as a result, but with an empty
      // gid, which callers must check.
      if (result.is_string() && isGid(result.get_ref<const std::string&>())) a.gid = result.get<std::string>();
      break;
    case Expect::version:
      if (result.is_object()) {
        const auto v = result.find("version");
        if (v != result.end() && v->is_string()) a.version = v->get<std::string>();
      }
      break;
    case Expect::status:
      if (result.is_object()) {
        const auto state = result.find("status");
        if (state != result.end() && state->is_string()) a.status.state = state->get<std::string>();
        // Lengths are read even when "status" is missing; each is -1 when absent or not a digit
        // string.
        a.status.completed = lengthOf(result, "completedLength");
        a.status.total = lengthOf(result, "totalLength");
      }
      break;
  }
}

// An error object's code and message into `a`; false when it has no
// numeric code.
bool readError(const json& error, Answer& a) {
  // An error that is not an object, or whose code is not an integer, leaves the answer malformed.
  const auto code = error.is_object() ? error.find("code") : error.end();
  if (!error.is_object() || code == error.end() || !code->is_number_integer()) return false;
  a.kind = Answer::Kind::error;
  a.code = code->get<long long>();
  const auto message = error.find("message");
  if (message != error.end() && message->is_string()) a.message = message->get<std::string>();
  return true;
}

// Reads the envelope of an answer: on a result, the result is returned
// (the caller reads it); on an error or a malformed answer, `a` says so
// and nothing is returned.
std::optional<json> readEnvelope(std::string_view body, std::string_view expectedId, Answer& a) {
  DepthCheck depth;
  // False with tooDeep unset means only a syntax error, which the full parse below reports.
  if (!json::sax_parse(body.begin(), body.end(), &depth) && depth.tooDeep) {
    a.message = "the answer is nested more than " + std::to_string(kMaxAnswerDepth) + " levels deep";
    return std::nullopt;
  }
  // Parsing without exceptions gives a discarded value on bad input instead of throwing.
  json doc = json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) {
    a.message = body.empty() ? "empty answer" : "the answer is not JSON";
    return std::nullopt;
  }
  if (!doc.is_object()) {
    a.message = "the answer is not a JSON object";
    return std::nullopt;
  }
  const auto version = doc.find("jsonrpc");
  // The comparison is against the JSON string "2.0"; a number 2.0 does not match.
  if (version == doc.end() || *version != "2.0") {
    a.message = "the answer is not JSON-RPC 2.0";
    return std::nullopt;
  }
  const auto error = doc.find("error");
  if (error != doc.end()) {
    // An error about the request as a whole may carry a null id.
    const auto id = doc.find("id");
    // A missing or null id is accepted on an error, but an id for another request is refused.
    if (id != doc.end() && !id->is_null() && *id != expectedId) {
      a.message = "the answer is for another request";
      return std::nullopt;
    }
    if (!readError(*error, a)) a.message = "the error answer has no code";
    return std::nullopt;
  }
  const auto id = doc.find("id");
  // A result needs the exact id string; a numeric id never matches.
  if (id == doc.end() || *id != expectedId) {
    a.message = "the answer is for another request";
    return std::nullopt;
  }
  const auto result = doc.find("result");
  if (result == doc.end()) {
    a.message = "the answer has neither a result nor an error";
    return std::nullopt;
  }
  return std::move(*result);
}

}  // namespace

Answer parseAnswer(std::string_view body, std::string_view expectedId, Expect expect) {
  Answer a;
  // On an error or malformed answer, readEnvelope has already filled `a`.
  if (const std::optional<json> result = readEnvelope(body, expectedId, a)) readResult(*result, expect, a);
  return a;
}

Answer parseMulticallAnswer(std::string_view body, std::string_view expectedId, std::size_t calls, Expect expect) {
  Answer a;
  const std::optional<json> result = readEnvelope(body, expectedId, a);
  if (!result) return a;
  if (!result->is_array()) {
    a.message = "the answer to the batch is not a list";
    return a;
  }
  // For example, 2 items for 3 calls gives "the answer holds 2 results for 3 calls", and no item
  // is read.
  if (result->size() != calls) {
    a.message = "the answer holds " + std::to_string(result->size()) + (result->size() == 1 ? " result" : " results") +
                " for " + std::to_string(calls) + (calls == 1 ? " call" : " calls");
    return a;
  }
  // The outer answer is a result even when every nested call faulted; each item carries its own
  // kind.
  a.kind = Answer::Kind::result;
  a.each.reserve(calls);
  for (const json& item : *result) {
    Answer one;
    // A one-item array is that call's result. Anything else must be a fault object, or the item
    // stays malformed with a message.
    if (item.is_array() && item.size() == 1) readResult(item[0], expect, one);
    else if (!readError(item, one)) one.message = "the answer to this call is neither a result nor a fault";
    a.each.push_back(std::move(one));
  }
  return a;
}

bool isUnauthorized(const Answer& answer) {
  // An exact, case-sensitive match on aria2's message; the code is not looked at.
  return answer.kind == Answer::Kind::error && answer.message == "Unauthorized";
}

bool isGid(std::string_view s) {
  // Both upper- and lower-case hex digits are accepted.
  if (s.size() != 16) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::optional<int> percentDone(const DownloadStatus& s) {
  // A zero or unknown total, or an unknown completed length, gives nothing rather than dividing.
  if (s.total <= 0 || s.completed < 0) return std::nullopt;
  // Wide enough that completed * 100 cannot overflow.
  const auto percent = static_cast<__int128>(s.completed) * 100 / s.total;
  // The value is rounded down and capped: 1 of 3 gives 33, and a claimed 150 of 100 gives 100.
  return static_cast<int>(std::min<__int128>(percent, 100));
}

}  // namespace vidorra::aria2
