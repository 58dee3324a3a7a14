// Checking download links: is the file behind each web link there, and how
// large is it? Each http, https or ftp address is probed with HEAD
// (redirects followed); when HEAD is refused (405, 501) or gives no length,
// with a GET of one byte (Range: bytes=0-0). Never more than one byte of a
// body is read. A few links are probed at a time, from the calling thread
// (the fetch core's group wait); no window, no thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/links/link_export.h"
#include "web/http/fetch.h"

namespace vidorra::links {

enum class LinkState {
  ok,         // 2xx (206 included): the file is there
  missing,    // 404 or 410
  error,      // any other answer, a refused or failed connection, a time-out
  unchecked,  // not a web link (ed2k, magnet, a link that does not decode)
};

// "ok", "missing", "error", "unchecked".
std::string_view linkStateName(LinkState state);

struct LinkCheck {
  LinkState state = LinkState::unchecked;
  std::optional<std::uint64_t> size;  // bytes: Content-Length, or the total of Content-Range
  std::optional<int> status;          // the HTTP status of the last answer taken
  std::string reason;                 // why it is not ok (UTF-8); empty when ok
  // Why, as a machine code: a failed probe's outcome (net::outcomeCode:
  // "timeout", "refused", "http-500" ...), or for a link left unchecked
  // "not-web", "undecodable", "incomplete-address" or kDeadlineCode; empty
  // when ok or missing.
  std::string code;
};

struct CheckOptions {
  int jobs = 4;  // links probed at once (setting HarvestJobs)
  // Each request's time limit (setting CheckTimeoutMs); the connect and
  // stall limits are the internet facility's usual ones.
  std::chrono::milliseconds limit{15000};
  // The whole check's limit (setting CheckDeadlineMs): the links not
  // probed by then are left unchecked (kDeadlineReason).
  std::chrono::milliseconds deadline{300000};
  FetchCancel* cancel = nullptr;  // ends every probe at once
  // Sites whose addresses may be probed although they are on this machine
  // or the local network, beside the sites the settings name; any other
  // such address is refused (net::kPrivateAddressRefused).
  std::vector<std::string> trustedSites;
};

// The reason and code of a link left unchecked because the check's time
// ran out (callers count such links by the code).
inline constexpr const char* kDeadlineReason = "检查时间已到，未检查";
inline constexpr const char* kDeadlineCode = "deadline";

// The options of a check with the settings' limits (CheckTimeoutMs,
// CheckDeadlineMs, HarvestJobs).
CheckOptions checkOptionsFromSettings();

// True for the addresses a check probes: http://, https:// and ftp://.
bool isWebLink(std::string_view address);

// Probes each address (real addresses in their exported form); the checks
// come back in the order given. Never throws; a cancelled check leaves the
// rest as error ("cancelled"). Only public addresses are probed, on every
// redirect, unless the address is one of the settings' sites or of
// options.trustedSites.
std::vector<LinkCheck> checkAddresses(const std::vector<std::string>& addresses, const CheckOptions& options);

// The same for an entry's links: each link's real address is checked; a
// wrapper that does not decode, or a scheme that is no web link, is
// unchecked.
std::vector<LinkCheck> checkLinks(const std::vector<ExportLink>& links, const CheckOptions& options);

// What one answer (its raw header block, the last response's) says about
// the link; `ranged` when the request asked for one byte. Null when the
// answer asks for the one-byte GET instead (a HEAD refused with 405 or 501,
// or a 2xx HEAD without a length).
std::optional<LinkCheck> judgeAnswer(std::string_view headers, bool ranged);
// The same with the answer's status as the transfer read it
// (net::Response::status; 0 when none came).
std::optional<LinkCheck> judgeAnswer(int status, std::string_view headers, bool ranged);

// The checked links as text, STATE<TAB>SIZE<TAB>REAL-ADDRESS a line (SIZE
// "-" when unknown), or as the JSON of linksJsonText with a "check" object
// ({"state", "size", "status", "reason", "code"}) in each link.
// A link's "check" object: {"state", "size", "status", "reason", "code"},
// size and status null when unknown.
nlohmann::json checkJson(const LinkCheck& check);
std::string checkedListText(const std::vector<ExportLink>& links, const std::vector<LinkCheck>& checks);
std::string checkedJsonText(const std::vector<ExportLink>& links, const std::vector<LinkCheck>& checks);

}  // namespace vidorra::links
