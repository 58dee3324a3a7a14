#include "app/links/aria2_rpc.h"

#include <cstddef>

namespace vidorra::aria2 {

namespace {

// A reading pass that builds nothing: it only follows how deep the text
// nests and stops at the first level past the limit, so a hostile answer
// of many thousand brackets never becomes a tree (whose copy or
// destruction would recurse once per level).
class DepthCheck : public nlohmann::json_sax<json> {
 public:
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
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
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
  for (auto& p : params) all.push_back(std::move(p));
  const json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(all)}};
  // Texts that are not UTF-8 are sent with U+FFFD in place of their bad bytes.
  return request.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string addUriRequest(std::string_view id, const std::optional<std::string>& secret, std::string_view uri,
                          const std::optional<std::string>& out, const std::optional<std::string>& dir) {
  json options = json::object();
  if (out) options["out"] = *out;
  if (dir) options["dir"] = *dir;
  return requestText(id, "aria2.addUri", secret, json::array({json::array({uri}), options}));
}

Answer parseAnswer(std::string_view body, std::string_view expectedId) {
  Answer a;
  DepthCheck depth;
  if (!json::sax_parse(body.begin(), body.end(), &depth) && depth.tooDeep) {
    a.message = "the answer is nested more than " + std::to_string(kMaxAnswerDepth) + " levels deep";
    return a;
  }
  const json doc = json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) {
    a.message = body.empty() ? "empty answer" : "the answer is not JSON";
    return a;
  }
  if (!doc.is_object()) {
    a.message = "the answer is not a JSON object";
    return a;
  }
  const auto version = doc.find("jsonrpc");
  if (version == doc.end() || *version != "2.0") {
    a.message = "the answer is not JSON-RPC 2.0";
    return a;
  }
  const auto error = doc.find("error");
  if (error != doc.end()) {
    // An error about the request as a whole may carry a null id.
    const auto id = doc.find("id");
    if (id != doc.end() && !id->is_null() && *id != expectedId) {
      a.message = "the answer is for another request";
      return a;
    }
    const auto code = error->is_object() ? error->find("code") : error->end();
    if (!error->is_object() || code == error->end() || !code->is_number_integer()) {
      a.message = "the error answer has no code";
      return a;
    }
    a.kind = Answer::Kind::error;
    a.code = code->get<long long>();
    const auto message = error->find("message");
    if (message != error->end() && message->is_string()) a.message = message->get<std::string>();
    return a;
  }
  const auto id = doc.find("id");
  if (id == doc.end() || *id != expectedId) {
    a.message = "the answer is for another request";
    return a;
  }
  const auto result = doc.find("result");
  if (result == doc.end()) {
    a.message = "the answer has neither a result nor an error";
    return a;
  }
  a.kind = Answer::Kind::result;
  if (result->is_string() && isGid(result->get_ref<const std::string&>())) a.gid = result->get<std::string>();
  return a;
}

bool isUnauthorized(const Answer& answer) {
  return answer.kind == Answer::Kind::error && answer.message == "Unauthorized";
}

bool isGid(std::string_view s) {
  if (s.size() != 16) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace vidorra::aria2
