#include "web/net/address_rule.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

namespace vidorra::net {
namespace {

AddressKind classifyV4(std::uint32_t a) {  // host byte order
  const auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  if (in(0x00000000, 8)) return AddressKind::unspecified;  // 0.0.0.0/8: "this network"
  if (in(0x7F000000, 8)) return AddressKind::loopback;
  if (in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10))
    return AddressKind::privateUse;
  if (in(0xA9FE0000, 16)) return AddressKind::linkLocal;
  if (in(0xE0000000, 4)) return AddressKind::multicast;
  if (in(0xF0000000, 4)) return AddressKind::reserved;  // 240/4, 255.255.255.255 included
  return AddressKind::publicAddress;
}

AddressKind classifyV6(const unsigned char* b) {
  const auto allZero = [b](int from, int to) {
    for (int i = from; i < to; ++i)
      if (b[i] != 0) return false;
    return true;
  };
  const auto v4At12 = [b] {
    return classifyV4(static_cast<std::uint32_t>(b[12]) << 24 | static_cast<std::uint32_t>(b[13]) << 16 |
                      static_cast<std::uint32_t>(b[14]) << 8 | b[15]);
  };
  if (allZero(0, 16)) return AddressKind::unspecified;
  if (allZero(0, 15) && b[15] == 1) return AddressKind::loopback;
  // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible) reach the IPv4 host.
  if (allZero(0, 10) && b[10] == 0xFF && b[11] == 0xFF) return v4At12();
  if (allZero(0, 12)) return v4At12();
  // 64:ff9b::/96: a NAT64 gateway forwards to the IPv4 address inside.
  if (b[0] == 0 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && allZero(4, 12)) return v4At12();
  if (b[0] == 0xFF) return AddressKind::multicast;
  if ((b[0] & 0xFE) == 0xFC) return AddressKind::uniqueLocal;
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return AddressKind::linkLocal;
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return AddressKind::privateUse;  // site-local, deprecated
  return AddressKind::publicAddress;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Lookups that outlived their wait: the resolver still writes into them, so
// they are kept until it is done and freed by a later call.
struct Lookup {
  std::string host;
  addrinfo hints{};
  gaicb block{};
};
std::mutex abandonedMutex;
std::list<std::unique_ptr<Lookup>> abandoned;

void freeFinishedAbandoned() {
  std::lock_guard lock(abandonedMutex);
  for (auto it = abandoned.begin(); it != abandoned.end();) {
    if (gai_error(&(*it)->block) == EAI_INPROGRESS) {
      ++it;
      continue;
    }
    if ((*it)->block.ar_result) freeaddrinfo((*it)->block.ar_result);
    it = abandoned.erase(it);
  }
}

}  // namespace

AddressKind classifyAddress(const sockaddr* address) {
  if (!address) return AddressKind::unspecified;
  if (address->sa_family == AF_INET) {
    in_addr a;
    std::memcpy(&a, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, sizeof a);
    return classifyV4(ntohl(a.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    unsigned char b[16];
    std::memcpy(b, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, sizeof b);
    return classifyV6(b);
  }
  return AddressKind::unspecified;
}

std::optional<AddressKind> classifyAddressText(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() > 64) return std::nullopt;
  // A zone ("fe80::1%eth0") names a local interface: its address decides.
  const std::string plain(text.substr(0, text.find('%')));
  in_addr v4;
  if (inet_pton(AF_INET, plain.c_str(), &v4) == 1) return classifyV4(ntohl(v4.s_addr));
  in6_addr v6;
  if (inet_pton(AF_INET6, plain.c_str(), &v6) == 1) return classifyV6(v6.s6_addr);
  return std::nullopt;
}

std::optional<std::string> originOf(const std::string& address) {
  std::optional<std::string> out;
  CURLU* u = curl_url();
  if (!u) return out;
  if (curl_url_set(u, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && host && *host)
      out = lower(scheme) + "://" + lower(host) + ":" + port;
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

bool isOneOfSites(const std::string& address, const std::vector<std::string>& sites) {
  const std::optional<std::string> origin = originOf(address);
  if (!origin) return false;
  for (const std::string& site : sites)
    if (!site.empty() && originOf(site) == origin) return true;
  return false;
}

std::vector<std::optional<std::vector<AddressKind>>> resolveKinds(const std::vector<std::string>& hosts,
                                                                  std::chrono::milliseconds limit,
                                                                  const std::function<bool()>& cancelled) {
  freeFinishedAbandoned();
  std::vector<std::optional<std::vector<AddressKind>>> out(hosts.size());
  std::vector<std::unique_ptr<Lookup>> lookups;
  std::vector<gaicb*> blocks;
  std::vector<std::size_t> indexOf;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (const auto kind = classifyAddressText(hosts[i])) {
      out[i] = std::vector<AddressKind>{*kind};
      continue;
    }
    if (hosts[i].empty() || hosts[i].find('\0') != std::string::npos) continue;
    auto l = std::make_unique<Lookup>();
    l->host = hosts[i];
    l->hints.ai_family = AF_UNSPEC;
    l->hints.ai_socktype = SOCK_STREAM;
    l->block.ar_name = l->host.c_str();
    l->block.ar_request = &l->hints;
    blocks.push_back(&l->block);
    indexOf.push_back(i);
    lookups.push_back(std::move(l));
  }
  if (lookups.empty()) return out;
  std::vector<bool> started(lookups.size(), false);
  // At most GAI_NOWAIT's queue at once; each block is its own request so a
  // refusal of one leaves the others going.
  for (std::size_t k = 0; k < lookups.size(); ++k) {
    gaicb* one = blocks[k];
    started[k] = getaddrinfo_a(GAI_NOWAIT, &one, 1, nullptr) == 0;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool pending = false;
    for (std::size_t k = 0; k < lookups.size(); ++k)
      if (started[k] && gai_error(blocks[k]) == EAI_INPROGRESS) pending = true;
    if (!pending || std::chrono::steady_clock::now() >= deadline || (cancelled && cancelled())) break;
    std::vector<const gaicb*> waiting;
    for (std::size_t k = 0; k < lookups.size(); ++k)
      if (started[k] && gai_error(blocks[k]) == EAI_INPROGRESS) waiting.push_back(blocks[k]);
    timespec slice{0, 20 * 1000 * 1000};
    gai_suspend(waiting.data(), static_cast<int>(waiting.size()), &slice);
  }
  for (std::size_t k = 0; k < lookups.size(); ++k) {
    if (!started[k]) continue;
    const int state = gai_error(blocks[k]);
    if (state == EAI_INPROGRESS && gai_cancel(blocks[k]) != EAI_ALLDONE) {
      std::lock_guard lock(abandonedMutex);
      abandoned.push_back(std::move(lookups[k]));
      continue;
    }
    if (gai_error(blocks[k]) == 0 && blocks[k]->ar_result) {
      std::vector<AddressKind> kinds;
      for (const addrinfo* a = blocks[k]->ar_result; a; a = a->ai_next) kinds.push_back(classifyAddress(a->ai_addr));
      out[indexOf[k]] = std::move(kinds);
    }
    if (blocks[k]->ar_result) freeaddrinfo(blocks[k]->ar_result);
  }
  return out;
}

}  // namespace vidorra::net
