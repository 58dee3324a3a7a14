#include "app/links/aria2_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/links/real_address.h"
#include "web/config/atomic_file.h"
#include "web/config/ini.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/net/address.h"
#include "web/net/address_rule.h"
#include "web/net/internet.h"
#include "web/net/outcome.h"
#include "web/text/text_helpers.h"

namespace vidorra::aria2 {

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kAddressKey = "Aria2RpcAddress";
constexpr const char* kSecretFileKey = "Aria2SecretFile";
constexpr const char* kDirectoryKey = "Aria2Directory";
constexpr const char* kPlainHttpKey = "Aria2PlainHttpConfirmed";
constexpr std::size_t kMaxSecretBytes = 4096;

bool isCleanValue(std::string_view s) { return isValidUtf8(s) && !hasControlCharacter(s); }

std::string octalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

// --- Settings -----------------------------------------------------------------

Settings loadSettings(const std::string& settingsPath) { return loadSettings(std::vector<std::string>{settingsPath}); }

Settings loadSettings(const std::vector<std::string>& settingsFiles) {
  // Only a settings file that the user (or root) owns and nobody else can
  // write names the secret file and the address the secret goes to: the
  // settings loader takes no other.
  const vidorra::Settings all = loadSettingsFiles(settingsFiles, nullptr);
  return {all.Aria2RpcAddress, all.Aria2SecretFile, all.Aria2Directory, all.Aria2PlainHttpConfirmed};
}

bool saveSettings(const std::string& settingsPath, const Settings& settings, std::string* error) {
  for (const std::string* v :
       {&settings.rpcAddress, &settings.secretFile, &settings.directory, &settings.plainHttpConfirmed}) {
    if (!isCleanValue(*v)) {
      if (error) *error = "a value holds a line break or another control character";
      return false;
    }
  }
  if (!paths::makeFolderOf(settingsPath, error)) return false;
  if (auto problem = paths::ownFolderProblem(settingsPath)) {
    if (error) *error = *problem;
    return false;
  }
  std::string text;
  std::string why;
  bool refused = false;
  if (auto old = ini::readOwnFile(settingsPath, &why, &refused)) text = std::move(*old);
  else if (refused) {
    if (error) *error = settingsPath + " is not used: " + why;
    return false;
  }
  text = ini::assign(text, kSection, kAddressKey, settings.rpcAddress);
  text = ini::assign(text, kSection, kSecretFileKey, settings.secretFile);
  text = ini::assign(text, kSection, kDirectoryKey, settings.directory);
  if (!settings.plainHttpConfirmed.empty() || ini::lookup(text, kSection, kPlainHttpKey))
    text = ini::assign(text, kSection, kPlainHttpKey, settings.plainHttpConfirmed);
  return files::writeFileAtomically(settingsPath, text, error);
}

Connection connectionFromSettings(const std::vector<std::string>& settingsFiles, const ConnectionOverrides& overrides) {
  Connection c;
  c.settings = loadSettings(settingsFiles);
  SendOptions& o = c.options;
  o.rpcAddress = overrides.rpcAddress.value_or(c.settings.rpcAddress);
  o.directory = overrides.directory.value_or(c.settings.directory);
  o.catalogueSite = vidorra::settings().catalogueSiteBase;
  if (!isRpcAddress(o.rpcAddress)) {
    c.problem = ConnectionProblem::badAddress;
    return c;
  }
  if (overrides.secret) {
    o.secret = overrides.secret;
  } else {
    c.secretFile = overrides.secretFile.value_or(c.settings.secretFile);
    c.secretRead = readSecretFile(c.secretFile);
    if (c.secretRead.problem != SecretProblem::none) {
      c.problem = ConnectionProblem::secretFile;
      return c;
    }
    o.secret = c.secretRead.secret;
  }
  o.plainHttpAllowed = overrides.plainHttpAllowed || c.settings.plainHttpConfirmedFor(o.rpcAddress);
  if (o.secret && !o.plainHttpAllowed && isPlainHttpToAnotherHost(o.rpcAddress))
    c.problem = ConnectionProblem::plainHttp;
  return c;
}

bool isRpcAddress(const std::string& address) {
  const std::optional<net::Address> a = net::parseAddress(address);
  return a && (a->scheme == "http" || a->scheme == "https");
}

bool isLoopbackHost(std::string_view host) {
  if (host.size() == 9) {
    std::string lower(host);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == "localhost") return true;
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string inner(host.substr(1, host.size() - 2));
    in6_addr a{};
    return ::inet_pton(AF_INET6, inner.c_str(), &a) == 1 && IN6_IS_ADDR_LOOPBACK(&a);
  }
  // Four decimal numbers 0 to 255, the first 127; no other spelling
  // (127.1, 0x7f.0.0.1, 2130706433) is trusted to mean this machine.
  int parts = 0;
  int first = -1;
  for (std::size_t i = 0; i <= host.size(); ++parts) {
    const std::size_t dot = std::min(host.find('.', i), host.size());
    const std::string_view part = host.substr(i, dot - i);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    if (first < 0) first = value;
    i = dot + 1;
  }
  return parts == 4 && first == 127;
}

std::string hostOf(std::string_view address) {
  const std::optional<net::Address> a = net::parseAddress(address);
  return a ? a->host : std::string();
}

bool isPlainHttpToAnotherHost(const std::string& address) {
  if (!startsWithIgnoringAsciiCase(address, "http://")) return false;
  // An address that cannot be read for sure (more than one "@", a broken
  // IPv6 host) is not trusted; a loopback host only as the address spells
  // it, since readers differ on other spellings ("127.1").
  const std::optional<net::Address> a = net::parseAddress(address);
  return !a || !isLoopbackHost(a->writtenHost);
}

// --- Secret file ----------------------------------------------------------------

SecretRead readSecretFile(const std::string& path) {
  SecretRead r;
  if (path.empty()) return r;
  // Non-blocking, so a pipe or device put in the file's place cannot hang
  // the read; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    r.problem = SecretProblem::cannotOpen;
    r.detail = std::strerror(errno);
    return r;
  }
  struct stat st {};
  const auto refuse = [&](SecretProblem p, std::string detail) {
    ::close(fd);
    r.problem = p;
    r.detail = std::move(detail);
    return r;
  };
  if (::fstat(fd, &st) != 0) return refuse(SecretProblem::cannotOpen, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(SecretProblem::notAFile, {});
  if (st.st_uid != ::geteuid()) return refuse(SecretProblem::notOwned, {});
  if ((st.st_mode & 077) != 0) return refuse(SecretProblem::openToOthers, octalMode(st.st_mode));
  std::string bytes;
  char buffer[1024];
  while (bytes.size() <= kMaxSecretBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(SecretProblem::cannotOpen, std::strerror(errno));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.find('\n') != std::string::npos) break;
  }
  ::close(fd);
  std::string line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxSecretBytes) {
    r.problem = SecretProblem::tooLong;
    return r;
  }
  if (line.empty()) {
    r.problem = SecretProblem::empty;
    return r;
  }
  r.secret = std::move(line);
  return r;
}

bool writeSecretFile(const std::string& path, const std::string& secret, std::string* error) {
  if (secret.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    if (error) *error = "the secret holds a line break";
    return false;
  }
  if (secret.size() > kMaxSecretBytes) {
    if (error) *error = "the secret is longer than 4096 bytes";
    return false;
  }
  if (!paths::makeFolderOf(path, error)) return false;
  if (auto problem = paths::ownFolderProblem(path)) {
    if (error) *error = *problem;
    return false;
  }
  return files::writeFileAtomically(path, secret + "\n", error, 0600);
}

std::string defaultSecretFilePath() { return paths::defaultAria2SecretFile(); }

// --- One call -------------------------------------------------------------------

CallResult call(const std::string& rpcAddress, const std::string& requestBody, const std::string& id, Cancel* cancel,
                int timeoutMs, Expect expect, std::optional<std::size_t> batchCalls) {
  CallResult result;
  if (!isRpcAddress(rpcAddress)) {
    result.status = CallResult::Status::badAddress;
    return result;
  }
  net::Request request;
  request.url = rpcAddress;
  request.post = true;
  request.userAgent = "Vidorra";
  request.headers = "Content-Type: application/json\r\nAccept: application/json\r\n";
  request.body = requestBody;
  // The sites' cookies never reach the engine (cookies ignore ports), and
  // nothing it sets is kept; a redirect would carry the secret elsewhere.
  request.useCookieStore = false;
  request.followRedirects = false;
  // A server cannot make the program hold more than this much of an answer.
  request.maxBodyBytes = kMaxAnswerBytes;

  auto fetch = Fetch::request(std::move(request), std::chrono::milliseconds(timeoutMs), cancel);
  const FetchEnd end = fetch->wait();
  const net::Response& r = fetch->response();

  if (end == FetchEnd::timedOut) {
    result.status = CallResult::Status::timedOut;
  } else if (end == FetchEnd::cancelled || end == FetchEnd::interrupted || r.aborted) {
    // Aborted from elsewhere too: the program is closing.
    result.status = CallResult::Status::cancelled;
  } else if (r.outcome.kind == net::OutcomeKind::tooLarge) {
    result.status = CallResult::Status::tooLarge;
    result.httpStatus = r.status;
    result.answer.message = "the answer is longer than " + std::to_string(kMaxAnswerBytes >> 20) + " MiB";
  } else if (!r.started || r.headers.empty()) {
    result.status = CallResult::Status::unreachable;
  } else {
    result.status = CallResult::Status::answered;
    result.httpStatus = r.status;
    // A body cut short is not read: its start may look like a whole answer.
    if (r.error.empty())
      result.answer =
          batchCalls ? parseMulticallAnswer(r.body, id, *batchCalls, expect) : parseAnswer(r.body, id, expect);
    else result.answer.message = "the answer was cut short (" + net::outcomeText(r.outcome) + ")";
  }
  return result;
}

// --- Sending links --------------------------------------------------------------

std::string failureText(Failure failure) {
  switch (failure) {
    case Failure::none: break;
    case Failure::unreachable: return "aria2 没有应答";
    case Failure::timedOut: return "aria2 " + std::to_string(kCallTimeoutMs / 1000) + " 秒内没有应答";
    case Failure::cancelled: return "发送已停止";
    case Failure::unauthorized: return "密钥被拒绝";
    case Failure::errorAnswer: return "aria2 返回错误";
    case Failure::badAnswer: return "应答无法识别";
    case Failure::tooLarge: return "应答过长";
    case Failure::badAddress: return "RPC 地址无效";
    case Failure::plainHttp: return "密钥不会以明文发送";
  }
  return {};
}

std::string failureCode(Failure failure) {
  switch (failure) {
    case Failure::none: break;
    case Failure::unreachable: return "unreachable";
    case Failure::timedOut: return "timeout";
    case Failure::cancelled: return "cancelled";
    case Failure::unauthorized: return "unauthorized";
    case Failure::errorAnswer: return "error-answer";
    case Failure::badAnswer: return "bad-answer";
    case Failure::tooLarge: return "too-large";
    case Failure::badAddress: return "bad-address";
    case Failure::plainHttp: return "plain-http";
  }
  return "ok";
}

namespace {

// What a call that brought no usable answer means for the send; none when
// an HTTP answer came (the caller reads it).
Failure failureOf(const CallResult& c) {
  switch (c.status) {
    case CallResult::Status::badAddress: return Failure::badAddress;
    case CallResult::Status::unreachable: return Failure::unreachable;
    case CallResult::Status::timedOut: return Failure::timedOut;
    case CallResult::Status::cancelled: return Failure::cancelled;
    case CallResult::Status::tooLarge: return Failure::tooLarge;
    case CallResult::Status::answered: break;
  }
  return Failure::none;
}

// The failure of an answer to a whole request: an error answer (a refused
// secret, or another error) or one that is not aria2's; none for a result
// that came with HTTP status 200.
Failure answerFailure(const CallResult& c, std::string& detail) {
  if (const Failure f = failureOf(c); f != Failure::none) {
    if (f == Failure::tooLarge) detail = c.answer.message;
    return f;
  }
  switch (c.answer.kind) {
    case Answer::Kind::malformed: detail = c.answer.message; return Failure::badAnswer;
    case Answer::Kind::error:
      detail = c.answer.message;
      return isUnauthorized(c.answer) ? Failure::unauthorized : Failure::errorAnswer;
    case Answer::Kind::result:
      // aria2 answers a result with 200 only; another status is not aria2
      // saying it did what was asked.
      if (c.httpStatus != 200) {
        detail = "a result with HTTP status " + std::to_string(c.httpStatus);
        return Failure::badAnswer;
      }
      break;
  }
  return Failure::none;
}

// A secret in clear to another machine is refused before any request.
bool refusesPlainHttp(const std::string& rpcAddress, const std::optional<std::string>& secret, bool allowed) {
  return secret && !allowed && isPlainHttpToAnotherHost(rpcAddress);
}

constexpr const char* kPlainHttpDetail = "the secret would be sent unencrypted over http to another machine";

// The referer a download carries, as browsers send one by default: the
// entry page's address without its fragment to a file on the same site;
// only the site ("http://host/") to another one, so that a session id or
// search in the page's address never reaches a third party; nothing from
// an https page to a plain http file.
std::optional<std::string> refererFor(const std::string& entry, const std::string& file) {
  if (entry.empty()) return std::nullopt;
  if (net::sameOrigin(entry, file)) return entry.substr(0, entry.find('#'));
  std::optional<std::string> origin = net::originOf(entry);
  if (!origin) return std::nullopt;
  const bool secure = origin->rfind("https://", 0) == 0;
  if (secure && !startsWithIgnoringAsciiCase(file, "https://")) return std::nullopt;
  const std::string_view defaultPort = secure ? ":443" : ":80";
  if (std::string_view(*origin).ends_with(defaultPort)) origin->resize(origin->size() - defaultPort.size());
  return *origin + "/";
}

// How long the names of a send's links may take to resolve, in all.
constexpr std::chrono::milliseconds kResolveLimit{5000};

// Which links lead to this machine or the local network: their host is
// such an address, or a name any of whose addresses is one. The sites the
// settings name are trusted; a name that does not resolve is no such
// address (aria2 cannot reach it either). Each host is resolved once.
std::vector<bool> refusedAddresses(const std::vector<links::PreparedLink>& links, const SendOptions& options,
                                   Cancel* cancel) {
  std::vector<std::string> trusted = siteBases(vidorra::settings());
  trusted.push_back(options.catalogueSite);
  std::vector<bool> refused(links.size(), false);
  std::vector<std::string> hosts;
  std::vector<std::ptrdiff_t> hostOfLink(links.size(), -1);
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (!links[i].aria2Fetches || net::isOneOfSites(links[i].real, trusted)) continue;
    const std::string host = hostOf(links[i].real);
    // An address the transfers cannot read aria2 refuses too, except where
    // readers differ on the user part: aria2 takes the host after the last
    // "@" ("http://a@b@127.0.0.1/" reaches this machine), which is not
    // trusted.
    if (host.empty()) {
      refused[i] = links[i].real.find('@') != std::string::npos;
      continue;
    }
    auto at = std::find(hosts.begin(), hosts.end(), host);
    if (at == hosts.end()) at = hosts.insert(hosts.end(), host);
    hostOfLink[i] = at - hosts.begin();
  }
  if (hosts.empty()) return refused;
  const auto found = resolveHosts(hosts, kResolveLimit, cancel);
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (hostOfLink[i] < 0) continue;
    const std::size_t h = static_cast<std::size_t>(hostOfLink[i]);
    if (!found[h]) continue;
    refused[i] = std::any_of(found[h]->begin(), found[h]->end(), [](const std::string& a) {
      return !net::isPublic(net::classifyAddressText(a).value_or(net::AddressKind::unspecified));
    });
  }
  return refused;
}

}  // namespace

VersionReport askVersion(const std::string& rpcAddress, const std::optional<std::string>& secret, Cancel* cancel,
                         int timeoutMs) {
  VersionReport report;
  const std::string id = "vidorra-version";
  CallResult c = call(rpcAddress, requestText(id, "aria2.getVersion", secret), id, cancel, timeoutMs, Expect::version);
  report.httpStatus = c.httpStatus;
  report.failure = answerFailure(c, report.detail);
  if (report.failure != Failure::none) return report;
  if (c.answer.version.empty()) {
    report.failure = Failure::badAnswer;
    report.detail = "the answer to aria2.getVersion names no version";
    return report;
  }
  report.version = std::move(c.answer.version);
  return report;
}

SendReport sendLinks(const std::vector<links::ExportLink>& links, const SendOptions& options, Cancel* cancel,
                     const std::function<void(const LinkOutcome&)>& onEach) {
  SendReport report;
  const std::optional<std::string> dir =
      options.directory.empty() ? std::nullopt : std::optional<std::string>(options.directory);

  // The catalogue site's cookies go only with links on its host, and cross
  // the network in clear only where the secret may.
  const std::string siteHost = hostOf(options.catalogueSite);
  const bool cookiesMayGo =
      !siteHost.empty() && (options.plainHttpAllowed || !isPlainHttpToAnotherHost(options.rpcAddress));

  std::vector<links::PreparedLink> prepared;
  prepared.reserve(links.size());
  for (const links::ExportLink& link : links) prepared.push_back(links::prepare(link));
  const std::vector<bool> refused = refusedAddresses(prepared, options, cancel);

  std::vector<Call> calls;
  std::vector<std::size_t> called;      // index in report.links of each call
  std::vector<std::string> onSite;      // the addresses on the catalogue site's host ...
  std::vector<std::size_t> onSiteCall;  // ... and their calls
  for (std::size_t i = 0; i < links.size(); ++i) {
    const links::ExportLink& link = links[i];
    const links::PreparedLink& p = prepared[i];
    LinkOutcome o;
    o.address = p.real;
    if (!p.aria2Fetches || refused[i]) {
      o.state = LinkOutcome::State::leftOut;
      o.scheme = refused[i] ? std::string() : links::schemeOf(p.real);
      o.refusedAddress = refused[i];
      ++report.leftOut;
    } else {
      const std::optional<std::string> referer = refererFor(link.entry, p.real);
      if (cookiesMayGo && hostOf(p.real) == siteHost) {
        onSite.push_back(p.real);
        onSiteCall.push_back(calls.size());
      }
      calls.push_back({"aria2.addUri", addUriParams(p.real, p.fileName, dir, referer)});
      called.push_back(report.links.size());
    }
    report.links.push_back(std::move(o));
  }
  // The site's cookies, asked of the store once for all its links.
  if (!onSite.empty()) {
    const std::vector<std::string> headers = net::cookieHeaders(onSite);
    for (std::size_t k = 0; k < onSite.size(); ++k)
      if (!headers[k].empty() && !hasControlCharacter(headers[k]))
        addCookieHeader(calls[onSiteCall[k]].params, headers[k]);
  }

  // Every link of the batch shares the fate of a request that failed.
  const auto failAll = [&](Failure f, std::string detail) {
    report.failure = f;
    report.detail = std::move(detail);
    for (const std::size_t i : called) {
      report.links[i].failure = f;
      report.links[i].detail = report.detail;
    }
    report.notAdded += static_cast<int>(called.size());
  };

  if (!calls.empty()) {
    if (refusesPlainHttp(options.rpcAddress, options.secret, options.plainHttpAllowed)) {
      failAll(Failure::plainHttp, kPlainHttpDetail);
    } else if (VersionReport v = askVersion(options.rpcAddress, options.secret, cancel); v.failure != Failure::none) {
      report.httpStatus = v.httpStatus;
      failAll(v.failure, std::move(v.detail));
    } else {
      const std::string id = "vidorra-batch";
      const CallResult c = call(options.rpcAddress, multicallRequest(id, options.secret, calls), id, cancel,
                                kCallTimeoutMs, Expect::gid, calls.size());
      report.httpStatus = c.httpStatus;
      std::string detail;
      const Failure f = answerFailure(c, detail);
      const Answer& batch = c.answer;
      if (f != Failure::none) {
        failAll(f, std::move(detail));
      } else {
        for (std::size_t k = 0; k < called.size(); ++k) {
          LinkOutcome& o = report.links[called[k]];
          const Answer& one = batch.each[k];
          if (one.kind == Answer::Kind::result && !one.gid.empty()) {
            o.state = LinkOutcome::State::added;
            o.gid = one.gid;
            ++report.added;
            continue;
          }
          if (one.kind == Answer::Kind::error) {
            o.failure = isUnauthorized(one) ? Failure::unauthorized : Failure::errorAnswer;
            o.detail = one.message;
          } else {
            o.failure = Failure::badAnswer;
            o.detail = one.kind == Answer::Kind::result ? "the answer holds no download id" : one.message;
          }
          ++report.notAdded;
          if (report.failure == Failure::none) {
            report.failure = o.failure;
            report.detail = o.detail;
          }
        }
      }
    }
  }
  if (onEach)
    for (const LinkOutcome& o : report.links) onEach(o);
  return report;
}

StatusReport tellStatuses(const std::string& rpcAddress, const std::optional<std::string>& secret,
                          const std::vector<std::string>& gids, Cancel* cancel, int timeoutMs, bool plainHttpAllowed) {
  StatusReport report;
  if (gids.empty()) return report;
  if (refusesPlainHttp(rpcAddress, secret, plainHttpAllowed)) {
    report.failure = Failure::plainHttp;
    report.detail = kPlainHttpDetail;
    return report;
  }
  json keys = json::array();
  for (const char* k : kStatusKeys) keys.push_back(k);
  const std::string id = "vidorra-status";
  report.each.reserve(gids.size());
  // A few hundred downloads a request: aria2 refuses requests past its
  // rpc-max-request-size (2 MB), and an answer must stay within
  // kMaxAnswerBytes, however long the history grows.
  for (std::size_t from = 0; from < gids.size(); from += kStatusBatch) {
    const std::size_t to = std::min(gids.size(), from + kStatusBatch);
    std::vector<Call> calls;
    calls.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) calls.push_back({"aria2.tellStatus", json::array({gids[i], keys})});
    CallResult c =
        call(rpcAddress, multicallRequest(id, secret, calls), id, cancel, timeoutMs, Expect::status, calls.size());
    report.httpStatus = c.httpStatus;
    report.failure = answerFailure(c, report.detail);
    if (report.failure != Failure::none) {
      report.each.clear();
      return report;
    }
    for (Answer& one : c.answer.each) {
      if (one.kind == Answer::Kind::error && isUnauthorized(one)) {
        report.failure = Failure::unauthorized;
        report.detail = one.message;
        report.each.clear();
        return report;
      }
      DownloadStatus s = std::move(one.status);
      if (one.kind != Answer::Kind::result || s.state.empty()) s = {"unknown", -1, -1};
      report.each.push_back(std::move(s));
    }
  }
  return report;
}

}  // namespace vidorra::aria2
