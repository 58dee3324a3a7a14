// aria2's JSON-RPC: the requests this program sends and how their answers
// are read. Pure functions, no network.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The parameters of aria2.addUri for one address: the address, then the
// options "out" (file name), "dir" (download folder), "referer" (the page
// the link was found on) and "header" (a "Cookie: " line with `cookie`)
// when given.
json addUriParams(std::string_view uri, const std::optional<std::string>& out, const std::optional<std::string>& dir,
                  const std::optional<std::string>& referer = std::nullopt,
                  const std::optional<std::string>& cookie = std::nullopt);
// Gives the addUri parameters a "Cookie: " header line.
void addCookieHeader(json& addUriParameters, const std::string& cookie);

// One call of a batch: a method and its parameters, without the secret.
struct Call {
  std::string method;
  json params = json::array();
};

// system.multicall of the calls, each with "token:" + secret as its first
// parameter when there is a secret (aria2 checks the secret of every
// nested call).
std::string multicallRequest(std::string_view id, const std::optional<std::string>& secret,
                             const std::vector<Call>& calls);

// The fields aria2.tellStatus is asked for, and what is kept of them.
inline constexpr const char* kStatusKeys[] = {"status", "completedLength", "totalLength"};
struct DownloadStatus {
  std::string state;            // active, waiting, paused, error, complete, removed
  std::int64_t completed = -1;  // bytes; -1 when aria2 gave no number
  std::int64_t total = -1;
};

// How much of a download is done, 0 to 100 (rounded down), for any two
// lengths aria2 may claim; nothing when the total is not known.
std::optional<int> percentDone(const DownloadStatus& s);

// How deep an answer may nest arrays and objects. aria2's answers to the
// requests sent here go two levels deep; a deeper one is refused before
// any of it is built.
inline constexpr int kMaxAnswerDepth = 8;

// What a result is expected to be: a download id (aria2.addUri), aria2's
// version (aria2.getVersion) or a download's state (aria2.tellStatus); in
// a multicall, the result of each nested call.
enum class Expect { gid, version, status };

// What is kept of an answer: the download id, the version or the state, or
// aria2's error code and message. Nothing else of a server's answer
// outlives the reading.
struct Answer {
  enum class Kind { result, error, malformed };
  Kind kind = Kind::malformed;
  std::string gid;        // Kind::result: the result when it is a download id, else empty
  std::string version;    // Kind::result of aria2.getVersion; empty when it named none
  DownloadStatus status;  // Kind::result of aria2.tellStatus; state empty when it named none
  long long code = 0;     // Kind::error
  std::string message;    // Kind::error: aria2's message; Kind::malformed: what was wrong
  // A multicall's result: one answer per nested call, in order (each a
  // result or that call's error).
  std::vector<Answer> each;
};

// Reads an answer body. It must be one JSON object, at most
// kMaxAnswerDepth levels deep, with "jsonrpc" "2.0", the id of the request,
// and either "result" or an "error" object with a numeric "code"; anything
// else is malformed. The result is read as `expect` says.
Answer parseAnswer(std::string_view body, std::string_view expectedId, Expect expect = Expect::gid);

// Reads the answer to a multicall of `calls` nested calls: its result must
// be an array of exactly that many items, each a one-item array holding the
// call's result (read as `expect` says) or a fault object with a numeric
// "code"; any other shape is malformed. A fault of one call is that call's
// error in `each` and spoils nothing else.
Answer parseMulticallAnswer(std::string_view body, std::string_view expectedId, std::size_t calls, Expect expect);

// aria2 refuses a wrong or missing secret with this error message.
bool isUnauthorized(const Answer& answer);

// A download id as aria2 gives them: 16 hexadecimal digits.
bool isGid(std::string_view value);

}  // namespace vidorra::aria2
