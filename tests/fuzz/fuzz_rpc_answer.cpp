// aria2's JSON-RPC answer reader on any bytes (with any expected id): no
// crash and no deep recursion, whatever a server answers; what it keeps is
// a download id or nothing, and a refusal always says why.
#include <cstdint>
#include <string>

#include "app/links/aria2_rpc.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::split({reinterpret_cast<const char*>(data), size}, 2);
  const std::string& body = parts[0];
  for (const std::string& id : {parts[1], std::string("vidorra-1")}) {
    const vidorra::aria2::Answer a = vidorra::aria2::parseAnswer(body, id);
    using Kind = vidorra::aria2::Answer::Kind;
    if (!a.gid.empty() && (a.kind != Kind::result || !vidorra::aria2::isGid(a.gid)))
      fuzz::fail("something other than a download id was kept");
    if (a.kind == Kind::malformed && a.message.empty()) fuzz::fail("a refused answer without a reason");
    if (a.kind == Kind::result && !a.message.empty()) fuzz::fail("a result with a message");
    // The same body as a batch's answer: one answer per call, or none.
    for (const vidorra::aria2::Expect expect : {vidorra::aria2::Expect::gid, vidorra::aria2::Expect::status}) {
      const vidorra::aria2::Answer batch = vidorra::aria2::parseMulticallAnswer(body, id, 3, expect);
      if (batch.kind == Kind::result && batch.each.size() != 3) fuzz::fail("a batch answer of another count");
      if (batch.kind != Kind::result && !batch.each.empty()) fuzz::fail("answers kept of a refused batch");
      for (const vidorra::aria2::Answer& one : batch.each)
        if (one.kind == Kind::malformed && one.message.empty()) fuzz::fail("a refused call without a reason");
    }
  }
  return 0;
}
