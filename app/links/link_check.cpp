#include "app/links/link_check.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>

#include "app/links/real_address.h"
#include "web/config/settings.h"
#include "web/net/address_rule.h"
#include "web/net/outcome.h"

namespace vidorra::links {
namespace {

char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerChar(a[i]) != lowerChar(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Decimal digits only, at most 18 of them (no sign, no blank inside).
std::optional<std::uint64_t> byteCount(std::string_view s) {
  s = trim(s);
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

struct Answer {
  std::optional<std::string_view> contentLength;
  std::optional<std::string_view> contentRange;
};

// The two headers a check reads, from a raw header block (the status is
// the transfer's). An FTP answer has no status line; curl gives its size
// as a Content-Length line.
Answer readAnswer(std::string_view headers) {
  Answer a;
  while (!headers.empty()) {
    const auto end = headers.find('\n');
    std::string_view line = headers.substr(0, end);
    headers = end == std::string_view::npos ? std::string_view{} : headers.substr(end + 1);
    line = trim(line);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    if (sameName(name, "content-length")) a.contentLength = value;
    if (sameName(name, "content-range")) a.contentRange = value;
  }
  return a;
}

// The total of "bytes 0-0/12345"; null for "*" or anything else.
std::optional<std::uint64_t> rangeTotal(std::string_view range) {
  const auto slash = range.rfind('/');
  if (slash == std::string_view::npos || !sameName(trim(range.substr(0, 6)), "bytes")) return std::nullopt;
  return byteCount(range.substr(slash + 1));
}

LinkCheck failedCheck(std::string reason, std::optional<int> status = std::nullopt) {
  LinkCheck c;
  c.state = LinkState::error;
  c.status = status;
  c.reason = std::move(reason);
  c.code = "other";
  return c;
}

// A probe whose transfer failed: the outcome's text and code.
LinkCheck failedCheck(const net::Outcome& outcome, std::optional<int> status = std::nullopt) {
  LinkCheck c = failedCheck(net::outcomeText(outcome), status);
  c.code = net::outcomeCode(outcome);
  return c;
}

// The answer of a transfer that failed still counts when its header block
// came whole (ended by its blank line), or when the transfer was stopped
// at the bound of one byte of body: the status came, whatever happened to
// the body afterwards.
bool answerCame(const net::Response& response) {
  const std::string_view headers = response.headers;
  if (response.status == 0) return false;
  if (response.outcome.kind == net::OutcomeKind::tooLarge) return true;
  const auto endsWith = [&](std::string_view tail) {
    return headers.size() >= tail.size() && headers.substr(headers.size() - tail.size()) == tail;
  };
  return endsWith("\r\n\r\n") || endsWith("\n\n");
}

net::Request probeRequest(const std::string& address, bool ranged, std::chrono::milliseconds limit,
                          const std::vector<std::string>& trustedSites) {
  net::Request r;
  r.url = address;
  // A page names the links: a hostile one could point them, or their
  // redirects, at services on this machine or the local network.
  r.publicOnly = true;
  r.trustedSites = trustedSites;
  r.head = !ranged;
  r.allowFtp = !ranged;
  if (ranged) r.headers = "Range: bytes=0-0\r\n";
  // What aria2 gets: no cookie of the program's, and none kept from the
  // file servers.
  r.useCookieStore = false;
  r.totalTimeoutMs = static_cast<long>(limit.count());
  // The one byte asked for; a server that ignores the range is cut off
  // before its body (its status is what counts). A HEAD reads no body.
  if (ranged) r.maxBodyBytes = 1;
  return r;
}

bool isFtp(std::string_view address) { return schemeOf(address) == "ftp"; }

}  // namespace

std::string_view linkStateName(LinkState state) {
  switch (state) {
    case LinkState::ok: return "ok";
    case LinkState::missing: return "missing";
    case LinkState::error: return "error";
    case LinkState::unchecked: return "unchecked";
  }
  return "error";
}

bool isWebLink(std::string_view address) {
  const std::string scheme = schemeOf(address);
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return false;
  // A host must follow: "http:foo" is no address.
  const std::string_view rest = address.substr(scheme.size() + 1);
  return rest.size() > 2 && rest.substr(0, 2) == "//";
}

std::optional<LinkCheck> judgeAnswer(std::string_view headers, bool ranged) {
  return judgeAnswer(net::statusOfHeaders(headers), headers, ranged);
}

std::optional<LinkCheck> judgeAnswer(int status, std::string_view headers, bool ranged) {
  const Answer a = readAnswer(headers);
  if (status == 0) return failedCheck("回应没有 HTTP 状态");
  LinkCheck c;
  c.status = status;
  if (status >= 200 && status < 300) {
    std::optional<std::uint64_t> size;
    if (status == 206 && a.contentRange) size = rangeTotal(*a.contentRange);
    else if (status != 206 && a.contentLength) size = byteCount(*a.contentLength);
    if (!size && !ranged) return std::nullopt;  // no length: ask for one byte
    c.state = LinkState::ok;
    c.size = size;
    return c;
  }
  if (!ranged && (status == 405 || status == 501)) return std::nullopt;
  if (status == 404 || status == 410) {
    c.state = LinkState::missing;
    c.reason = "HTTP " + std::to_string(status);
    return c;
  }
  return failedCheck(net::outcomeOfHttpStatus(status), status);
}

std::vector<LinkCheck> checkAddresses(const std::vector<std::string>& addresses, const CheckOptions& options) {
  std::vector<LinkCheck> checks(addresses.size());
  struct Probe {
    std::size_t index;
    bool ranged;
  };
  std::map<const Fetch*, Probe> running;
  FetchGroup group;
  const std::size_t jobs = static_cast<std::size_t>(std::clamp(options.jobs, 1, 64));
  std::vector<std::string> trusted = siteBases(settings());
  trusted.insert(trusted.end(), options.trustedSites.begin(), options.trustedSites.end());
  const auto deadline = FetchClock::now() + options.deadline;
  const auto outOfTime = [&] { return FetchClock::now() >= deadline; };
  const auto start = [&](std::size_t index, bool ranged) {
    // No probe outlives the whole check's time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - FetchClock::now());
    const auto limit = std::max(std::chrono::milliseconds(1), std::min(options.limit, left));
    auto fetch = Fetch::request(probeRequest(addresses[index], ranged, limit, trusted), limit, options.cancel);
    running[fetch.get()] = {index, ranged};
    group.add(std::move(fetch));
  };
  const auto leftUnchecked = [&](std::size_t index) {
    checks[index] = LinkCheck{};
    checks[index].reason = kDeadlineReason;
    checks[index].code = kDeadlineCode;
  };
  std::size_t nextIndex = 0;
  const auto fill = [&] {
    while (group.size() < jobs && nextIndex < addresses.size()) {
      const std::size_t i = nextIndex++;
      if (!isWebLink(addresses[i])) {
        checks[i].state = LinkState::unchecked;
        checks[i].reason = "不是网页链接";
        checks[i].code = "not-web";
        continue;
      }
      if (outOfTime()) {
        leftUnchecked(i);
        continue;
      }
      start(i, false);
    }
  };
  fill();
  while (auto fetch = group.next()) {
    const Probe probe = running.at(fetch.get());
    running.erase(fetch.get());
    LinkCheck& check = checks[probe.index];
    const net::Response& response = fetch->response();
    const FetchEnd end = fetch->end();
    // A probe cut off by the whole check's deadline (the fetch's or the
    // transfer's own timer, whichever came first) found nothing.
    if (outOfTime() && end != FetchEnd::page && end != FetchEnd::cancelled && !answerCame(response)) {
      leftUnchecked(probe.index);
      fill();
      continue;
    }
    if (end == FetchEnd::page || (end == FetchEnd::failed && answerCame(response))) {
      std::optional<LinkCheck> judged;
      if (isFtp(addresses[probe.index]) && end == FetchEnd::page) {
        // No HTTP status: the file is there when the size query succeeded.
        judged = LinkCheck{LinkState::ok, std::nullopt, std::nullopt, {}};
        if (const auto length = readAnswer(response.headers).contentLength) judged->size = byteCount(*length);
      } else {
        judged = judgeAnswer(response.status, response.headers, probe.ranged);
      }
      // A redirect was being followed when the transfer failed.
      if (judged && judged->status && *judged->status >= 300 && *judged->status < 400 && end == FetchEnd::failed)
        judged = failedCheck(fetch->outcome(), judged->status);
      if (judged) {
        check = std::move(*judged);
      } else if (isFtp(addresses[probe.index])) {
        check = failedCheck("服务器没有给出文件大小");
      } else if (outOfTime()) {
        leftUnchecked(probe.index);
      } else {
        start(probe.index, true);
      }
    } else {
      check = failedCheck(fetch->outcome());
    }
    fill();
  }
  return checks;
}

CheckOptions checkOptionsFromSettings() {
  const Settings& s = settings();
  CheckOptions options;
  options.jobs = harvestJobsOf(s);
  options.limit = std::chrono::milliseconds(checkTimeoutMsOf(s));
  options.deadline = std::chrono::milliseconds(checkDeadlineMsOf(s));
  return options;
}

std::vector<LinkCheck> checkLinks(const std::vector<ExportLink>& links, const CheckOptions& options) {
  std::vector<std::string> addresses;
  addresses.reserve(links.size());
  for (const ExportLink& l : links) addresses.push_back(prepare(l).real);
  std::vector<LinkCheck> checks = checkAddresses(addresses, options);
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (checks[i].state != LinkState::unchecked) continue;
    const DecodedLink d = decodeLink(links[i].address);
    const std::string scheme = schemeOf(addresses[i]);
    if (d.wrapper != Wrapper::none && !d.decoded) {
      checks[i].reason = "链接不能还原为地址";
      checks[i].code = "undecodable";
    } else if (scheme == "http" || scheme == "https" || scheme == "ftp") {
      checks[i].reason = "地址不完整";
      checks[i].code = "incomplete-address";
    } else if (!scheme.empty()) {
      checks[i].reason = scheme + " 链接不是网页链接";
    }
  }
  return checks;
}

std::string checkedListText(const std::vector<ExportLink>& links, const std::vector<LinkCheck>& checks) {
  std::string out;
  for (std::size_t i = 0; i < links.size() && i < checks.size(); ++i) {
    out += linkStateName(checks[i].state);
    out += '\t';
    out += checks[i].size ? std::to_string(*checks[i].size) : std::string("-");
    out += '\t';
    out += prepare(links[i]).real;
    out += '\n';
  }
  return out;
}

nlohmann::json checkJson(const LinkCheck& c) {
  return {{"state", linkStateName(c.state)},
          {"size", c.size ? nlohmann::json(*c.size) : nlohmann::json(nullptr)},
          {"status", c.status ? nlohmann::json(*c.status) : nlohmann::json(nullptr)},
          {"reason", c.reason},
          {"code", c.code}};
}

std::string checkedJsonText(const std::vector<ExportLink>& links, const std::vector<LinkCheck>& checks) {
  nlohmann::json doc = nlohmann::json::array();
  for (std::size_t i = 0; i < links.size(); ++i) {
    nlohmann::json one = linkJson(links[i]);
    if (i < checks.size()) one["check"] = checkJson(checks[i]);
    doc.push_back(std::move(one));
  }
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vidorra::links
