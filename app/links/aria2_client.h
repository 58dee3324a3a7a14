// Handing download links to aria2 over its JSON-RPC interface: the aria2
// settings, the secret file, one RPC call over the internet facility, and
// sending a list of links. No window: the window runs these on a
// background task, vidorra-cli on its main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/links/aria2_rpc.h"
#include "app/links/link_export.h"
#include "web/config/settings.h"
#include "web/http/fetch.h"

namespace vidorra::aria2 {

// --- Settings ---------------------------------------------------------------

// Keys of section [Settings] in the settings file; UTF-8 values.
struct Settings {
  std::string rpcAddress = kDefaultAria2RpcAddress;  // Aria2RpcAddress
  std::string secretFile;                            // Aria2SecretFile: empty = no secret
  std::string directory;                             // Aria2Directory: empty = aria2's own
  // Aria2PlainHttpConfirmed: the plain http:// address on another machine
  // the person agreed to send the secret to in clear; empty = none.
  std::string plainHttpConfirmed;
  bool operator==(const Settings&) const = default;
  // Whether the person agreed to send the secret in clear to the address.
  bool plainHttpConfirmedFor(const std::string& address) const {
    return !plainHttpConfirmed.empty() && plainHttpConfirmed == address;
  }
};

// The aria2 keys as the settings loader reads them (loadSettingsFiles,
// web/config/settings.h); a missing file or key, a file that is not taken
// (ini::readOwnFile: another user's, or writable by others), or a value
// that is not UTF-8 or holds control characters, keeps the default.
Settings loadSettings(const std::string& settingsPath);
// The same from several settings files read in order (config/paths.h): a
// usable value in a later file wins.
Settings loadSettings(const std::vector<std::string>& settingsFiles);

// Writes the settings into the settings file in one atomic replacement,
// keeping every other line (Aria2PlainHttpConfirmed only when it is set or
// was there already); a missing folder of the file is made (mode 0700).
// False (with the reason) when a value holds a control character, the file
// or its per-user folder is not taken (ini::readOwnFile) or the file cannot
// be written.
bool saveSettings(const std::string& settingsPath, const Settings& settings, std::string* error = nullptr);

// True for an address the RPC client can call: http:// or https:// and a
// host, as the transfers read it.
bool isRpcAddress(const std::string& address);

// True for a host name that always means this machine: localhost, an IPv4
// address 127.x.x.x written as four decimal numbers, or ::1 (in brackets,
// as an address writes it). Any other spelling counts as another machine.
bool isLoopbackHost(std::string_view host);

// True when a request to the address would cross the network unencrypted:
// plain http:// to a host that is not loopback (or an address whose host
// cannot be told for sure). The secret is refused there unless the person
// agreed to it.
bool isPlainHttpToAnotherHost(const std::string& address);

// --- Secret file ------------------------------------------------------------

enum class SecretProblem { none, cannotOpen, notAFile, notOwned, openToOthers, empty, tooLong };

struct SecretRead {
  std::optional<std::string> secret;  // the file's first line
  SecretProblem problem = SecretProblem::none;
  std::string detail;  // the system's reason, or the file's mode ("0644")
};

// Reads the secret from the first line of a file that must be a regular
// file of the user's own that nobody else may read or write (mode 0600 or
// stricter). An empty path means no secret. The secret itself never
// appears in `detail`.
SecretRead readSecretFile(const std::string& path);

// Writes the secret as the first line of the file with mode 0600 (the
// folder is made, mode 0700, when missing). False (with the reason) when it
// cannot be written or the secret holds a line break.
bool writeSecretFile(const std::string& path, const std::string& secret, std::string* error = nullptr);

// Where the settings dialog keeps a secret when no file is set:
// $XDG_CONFIG_HOME/vidorra/aria2.secret, else ~/.config/vidorra/aria2.secret
// (config/paths.h).
std::string defaultSecretFilePath();

// --- One call ---------------------------------------------------------------

// Lets another thread end a running send at once.
using Cancel = FetchCancel;

// Every call ends within this time, the answer's body included, and an
// answer longer than kMaxAnswerBytes is cut off and refused.
inline constexpr int kCallTimeoutMs = 10000;
inline constexpr std::uint64_t kMaxAnswerBytes = 1024 * 1024;

struct CallResult {
  enum class Status {
    answered,     // an HTTP answer came; see answer (malformed when it was cut
                  // short or longer than kMaxAnswerBytes)
    unreachable,  // no HTTP answer: nothing listens, or the connection closed
    timedOut,     // no answer within the time limit
    cancelled,    // ended by Cancel
    badAddress,   // the RPC address is not an http(s) address
    tooLarge,     // the answer was longer than kMaxAnswerBytes (left unread)
  };
  Status status = Status::unreachable;
  int httpStatus = 0;
  Answer answer;  // answered: the answer read from the body
};

// Posts one JSON-RPC request: "Content-Type: application/json", no cookie
// sent, none stored, redirects not followed, at most timeoutMs in all and
// at most kMaxAnswerBytes of answer.
// The answer is read as `expect` says; with `batchCalls`, as the answer to
// a system.multicall of that many calls (parseMulticallAnswer).
CallResult call(const std::string& rpcAddress, const std::string& requestBody, const std::string& id,
                Cancel* cancel = nullptr, int timeoutMs = kCallTimeoutMs, Expect expect = Expect::gid,
                std::optional<std::size_t> batchCalls = std::nullopt);

// --- Sending links ----------------------------------------------------------

enum class Failure {
  none,
  unreachable,   // aria2 did not answer
  timedOut,      // aria2 did not answer in time
  cancelled,     // the send was stopped (the window closed)
  unauthorized,  // aria2 refused the secret
  errorAnswer,   // aria2 answered the request with an error
  badAnswer,     // the answer was not aria2's (garbage, another id, no GID)
  badAddress,    // the RPC address is not an http(s) address
  plainHttp,     // a secret would go in clear to another machine; nothing was sent
  tooLarge,      // aria2's answer was longer than kMaxAnswerBytes
};

// What the person reads for a failure (UTF-8, Chinese; empty for none):
// the one reason every place that shows a send, a test or a status query
// gives, with the call's time limit from kCallTimeoutMs. Sentences around
// it add the address and what to do.
std::string failureText(Failure failure);
// A stable machine code for JSON: "unreachable", "timeout", "cancelled",
// "unauthorized", "error-answer", "bad-answer", "too-large",
// "bad-address", "plain-http"; "ok" for none.
std::string failureCode(Failure failure);

struct LinkOutcome {
  enum class State { added, leftOut, notAdded };
  State state = State::notAdded;
  std::string address;  // real address, as sent (exported form)
  std::string scheme;   // leftOut: the scheme aria2 cannot fetch ("ed2k"; empty when none)
  // leftOut: the address leads to this machine or the local network (and
  // is not one of the configured sites): a page must not drive aria2 there.
  bool refusedAddress = false;
  std::string gid;                  // added
  Failure failure = Failure::none;  // notAdded
  std::string detail;               // notAdded: aria2's message or what was wrong with the answer
};

struct SendReport {
  std::vector<LinkOutcome> links;  // in the order given
  int added = 0, leftOut = 0, notAdded = 0;
  // The first failure that stopped or spoiled the send; none when every
  // sendable link was added.
  Failure failure = Failure::none;
  std::string detail;
  int httpStatus = 0;
  bool allAdded() const { return notAdded == 0; }
};

struct SendOptions {
  std::string rpcAddress;
  std::optional<std::string> secret;
  std::string directory;  // empty: aria2's own
  // Send the secret even over plain http to another machine (the person
  // agreed to it); otherwise such a send is refused before any request.
  bool plainHttpAllowed = false;
  // The catalogue site's address: a link on its host carries the cookies
  // the program holds for it, no other link does. Empty: no cookies.
  std::string catalogueSite;
};

// The host of an address as the transfers read it (web/net/address.h):
// lower case, never the user part, without the port; empty when the
// address is none.
std::string hostOf(std::string_view address);

// Hands the links aria2 can fetch to aria2 in one batch: first
// aria2.getVersion, so that an address that is not aria2 (or refuses the
// secret) is told before any link goes out, then one system.multicall of
// one aria2.addUri per link, in order, with "out" (the safe file name, when
// there is one), "dir" (when set), "referer" (the link's entry page, when
// known) and, for a link on the catalogue site's host, a "Cookie" header
// with the program's cookies for it (never over plain http to another
// machine unless the person agreed to it). Each answer of the batch is matched to its link: a fault names
// that link's error and spoils that link only. No answer, a refused secret,
// an answer that is not aria2's, or a batch answer of the wrong shape or
// count leaves every link not added. A link counts as added only when aria2
// answered with HTTP status 200 and a download id. With a secret, an
// address that is plain http to another machine is refused
// (Failure::plainHttp, nothing sent) unless options.plainHttpAllowed.
// A link whose host is, or resolves to, an address on this machine or the
// local network (net::classifyAddress) is left out with refusedAddress,
// unless it is on one of the sites the settings name or options.catalogueSite.
// `onEach` (when given) hears each outcome in order once it is known.
SendReport sendLinks(const std::vector<links::ExportLink>& links, const SendOptions& options, Cancel* cancel = nullptr,
                     const std::function<void(const LinkOutcome&)>& onEach = {});

// --- The connection from the settings --------------------------------------

// What the command line or the settings dialog puts in place of a setting.
struct ConnectionOverrides {
  std::optional<std::string> rpcAddress;  // --aria2, the dialog's address
  std::optional<std::string> secretFile;  // --secret-file, the dialog's file
  std::optional<std::string> secret;      // a secret typed in the dialog: wins over any file
  std::optional<std::string> directory;   // --dir
  // The secret may go in clear to another machine even where the settings
  // hold no agreement (--insecure-rpc, or the person just agreed).
  bool plainHttpAllowed = false;
};

enum class ConnectionProblem {
  none,
  badAddress,  // the address is not an http:// or https:// address
  secretFile,  // the secret file cannot be used (secretRead says why)
  plainHttp,   // a secret would go in clear to another machine and nobody agreed
};

// aria2's connection as the settings (and the overrides) give it: the
// address, the secret read from its file, the download folder, the
// plain-http agreement and the catalogue site (for its cookies).
struct Connection {
  ConnectionProblem problem = ConnectionProblem::none;
  // Complete when problem is none. With plainHttp it is complete but for
  // the agreement: a caller that asks the person sets plainHttpAllowed.
  SendOptions options;
  Settings settings;       // the aria2 settings as read
  std::string secretFile;  // the secret file used (empty: none)
  SecretRead secretRead;   // what reading it gave
  bool ok() const { return problem == ConnectionProblem::none; }
};

// Reads the aria2 settings from the settings files (loadSettings), puts
// the overrides in their place, checks the address, reads the secret file
// and applies the plain-http rule, in that order; the first that fails is
// the problem.
Connection connectionFromSettings(const std::vector<std::string>& settingsFiles,
                                  const ConnectionOverrides& overrides = {});

// --- Asking aria2 -----------------------------------------------------------

// aria2's answer to aria2.getVersion: its version, or why there is none
// (badAnswer when the address answers but not as aria2 does).
struct VersionReport {
  Failure failure = Failure::none;
  std::string version;  // Failure::none: aria2's version text, as it gave it
  std::string detail;   // aria2's message or what was wrong with the answer
  int httpStatus = 0;
};
VersionReport askVersion(const std::string& rpcAddress, const std::optional<std::string>& secret,
                         Cancel* cancel = nullptr, int timeoutMs = kCallTimeoutMs);

// The state of each download, asked in system.multicall requests of
// aria2.tellStatus, kStatusBatch downloads each: one DownloadStatus per
// GID, in order, state "unknown" when aria2 answered that call with a
// fault (it no longer knows the GID). A failure of any request leaves
// `each` empty. With a secret,
// an address that is plain http to another machine is refused
// (Failure::plainHttp, nothing sent) unless `plainHttpAllowed`.
inline constexpr std::size_t kStatusBatch = 500;
struct StatusReport {
  Failure failure = Failure::none;
  std::string detail;
  int httpStatus = 0;
  std::vector<DownloadStatus> each;
};
StatusReport tellStatuses(const std::string& rpcAddress, const std::optional<std::string>& secret,
                          const std::vector<std::string>& gids, Cancel* cancel = nullptr,
                          int timeoutMs = kCallTimeoutMs, bool plainHttpAllowed = false);

}  // namespace vidorra::aria2
