// aria2's JSON-RPC: the requests this program sends and how their answers
// are read. Pure functions, no network.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vidorra::aria2 {

using json = nlohmann::json;

// A request text: {"jsonrpc":"2.0","id":ID,"method":METHOD,"params":[...]},
// with "token:" + secret as the first parameter when there is a secret.
std::string requestText(std::string_view id, std::string_view method, const std::optional<std::string>& secret,
                        json params = json::array());

// aria2.addUri for one address, with the options "out" (file name) and
// "dir" (download folder) when given.
std::string addUriRequest(std::string_view id, const std::optional<std::string>& secret, std::string_view uri,
                          const std::optional<std::string>& out, const std::optional<std::string>& dir);

// How deep an answer may nest arrays and objects. aria2's answers to the
// requests sent here go two levels deep; a deeper one is refused before
// any of it is built.
inline constexpr int kMaxAnswerDepth = 8;

// What is kept of an answer: the download id, or aria2's error code and
// message. Nothing else of a server's answer outlives the reading.
struct Answer {
  enum class Kind { result, error, malformed };
  Kind kind = Kind::malformed;
  std::string gid;      // Kind::result: the result when it is a download id, else empty
  long long code = 0;   // Kind::error
  std::string message;  // Kind::error: aria2's message; Kind::malformed: what was wrong
};

// Reads an answer body. It must be one JSON object, at most
// kMaxAnswerDepth levels deep, with "jsonrpc" "2.0", the id of the request,
// and either "result" or an "error" object with a numeric "code"; anything
// else is malformed.
Answer parseAnswer(std::string_view body, std::string_view expectedId);

// aria2 refuses a wrong or missing secret with this error message.
bool isUnauthorized(const Answer& answer);

// A download id as aria2 gives them: 16 hexadecimal digits.
bool isGid(std::string_view value);

}  // namespace vidorra::aria2
