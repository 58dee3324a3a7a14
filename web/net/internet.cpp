// The internet facility over libcurl: one network thread, one multi handle,
// one cookie store (a curl share used only on that thread).
#include "web/net/internet.h"
#include "web/net/address.h"
#include "web/net/address_rule.h"
#include "web/text/text_helpers.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vidorra::net {
namespace {

using Clock = std::chrono::steady_clock;

// Headers of one response past this size end the transfer: a server that
// sends header lines for ever cannot fill the memory.
constexpr std::size_t kMaxHeaderBytes = 1024 * 1024;

std::atomic<long> defaultConnectMs{30000};
std::atomic<long> defaultStallMs{60000};

void wipe(std::string& s) {
  if (!s.empty()) ::explicit_bzero(s.data(), s.size());
}

class Engine;

class Job final : public Transfer, public std::enable_shared_from_this<Job> {
 public:
  Job(Engine& engine, Request r, std::function<void(Response&)> onEnd)
      : engine_(engine), request(std::move(r)), onEnd_(std::move(onEnd)) {}
  ~Job() override;

  Response wait() override {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_; });
    Response out;
    out.started = response.started;
    out.aborted = response.aborted;
    out.error.swap(response.error);
    out.outcome = std::move(response.outcome);
    out.status = response.status;
    out.refusedAddress = response.refusedAddress;
    out.addresses.swap(response.addresses);
    out.effectiveUrl.swap(response.effectiveUrl);
    out.headers.swap(response.headers);
    out.body.swap(response.body);
    return out;
  }
  void abort() override;
  bool finished() const override {
    std::lock_guard lock(mutex_);
    return done_;
  }

  // Network thread only (or the starting thread when the transfer never
  // reached the network thread), once.
  void finish(bool started, bool aborted) {
    if (easy) {
      if (started && !aborted) {
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) response.effectiveUrl = url;
      }
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    if (headerList) {
      curl_slist_free_all(headerList);
      headerList = nullptr;
    }
    // The body may hold a password (a sign-in form); curl is done with it.
    wipe(request.body);
    response.started = started;
    response.aborted = aborted;
    if (aborted && response.error.empty()) response.error = "aborted";
    if (!started && response.error.empty()) response.error = "the request could not be set up";
    if (aborted) response.outcome.kind = OutcomeKind::cancelled;
    else if (!started) response.outcome.kind = OutcomeKind::other;
    else if (!response.error.empty() && response.outcome.ok()) response.outcome.kind = OutcomeKind::other;
    response.outcome.detail = response.error;
    response.status = statusOfHeaders(response.headers);
    if (onEnd_) {
      onEnd_(response);
      onEnd_ = nullptr;
      response = Response{};
    }
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    // Outside the lock: a woken waiter does not block on it again. The job
    // lives on meanwhile (whoever ends it holds it).
    ended_.notify_all();
  }

  Engine& engine_;
  Request request;
  Response response;  // written by the network thread until done
  std::atomic<bool> abortRequested{false};
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // Network thread only, while running:
  Clock::time_point lastByte;
  Clock::duration stallLimit{};
  std::uint64_t bodyLimit = 0;
  std::size_t headerBytes = 0;
  std::vector<std::string> trustedOrigins;  // publicOnly: the trusted sites' origins

 private:
  std::function<void(Response&)> onEnd_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
};

Job::~Job() {
  if (easy) curl_easy_cleanup(easy);
  if (headerList) curl_slist_free_all(headerList);
  wipe(request.body);
}

struct Operation {
  enum Kind { Add, Abort, AbortAll, Cookie, Run } kind;
  std::shared_ptr<Job> job;
  std::string cookieLine;
  std::string cookieHost, cookieName, cookiePath;
  std::function<void(CURL* cookies)> run;  // Run: called on the network thread with the cookie handle
};

std::string lower(std::string s) {
  for (char& c : s) c = lowerAscii(c);
  return s;
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// Strips what would break a Netscape cookie line apart.
std::string cleanField(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '\t' && c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<Job*>(user);
  const std::size_t n = size * count;
  job->lastByte = Clock::now();
  if (job->bodyLimit > 0 && job->response.body.size() + n > job->bodyLimit) {
    job->response.error = "the body is larger than " + std::to_string(job->bodyLimit) + " bytes";
    job->response.outcome.kind = OutcomeKind::tooLarge;
    return 0;  // ends the transfer with a write error
  }
  if (job->response.body.empty()) {
    // Room for the announced length at once (within reason), so a large
    // page is not copied over and over while it grows.
    curl_off_t length = -1;
    if (curl_easy_getinfo(job->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        length <= 256 * 1024 * 1024 && (job->bodyLimit == 0 || static_cast<std::uint64_t>(length) <= job->bodyLimit))
      job->response.body.reserve(static_cast<std::size_t>(length));
  }
  job->response.body.append(data, n);
  return n;
}

// Keeps the header block of the last response only: a status line starts a
// new block (redirects, interim responses, proxy tunnels).
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<Job*>(user);
  const std::string_view line(data, size * count);
  job->lastByte = Clock::now();
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    job->response.headers.clear();
    job->headerBytes = 0;
  }
  job->headerBytes += line.size();
  if (job->headerBytes > kMaxHeaderBytes) {
    job->response.error = "the response headers are larger than " + std::to_string(kMaxHeaderBytes) + " bytes";
    job->response.outcome.kind = OutcomeKind::tooLarge;
    return 0;
  }
  job->response.headers.append(line);
  return size * count;
}

// True when a page-caused transfer may talk to `kind` of address on the hop
// it is on now (the address curl is requesting, redirects included): a
// public one, or any when that hop is one of the trusted sites. The address
// checked is the one connected to, whatever name led to it. A refusal is
// noted in the response; it becomes the transfer's error only if the
// transfer fails (another address of the same name may still serve it).
bool mayReach(Job& job, AddressKind kind) {
  if (!job.request.publicOnly || isPublic(kind)) return true;
  char* url = nullptr;
  if (!job.trustedOrigins.empty() && curl_easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
    const std::optional<std::string> origin = originOf(url);
    if (origin && std::find(job.trustedOrigins.begin(), job.trustedOrigins.end(), *origin) != job.trustedOrigins.end())
      return true;
  }
  job.response.refusedAddress = true;
  return false;
}

// Opens every socket of a transfer: a connection a page-caused transfer
// may not make is never opened.
curl_socket_t onOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* job = static_cast<Job*>(user);
  if (job->request.resolveOnly) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (address->family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
    if (address->family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
    if (raw && ::inet_ntop(address->family, raw, text, sizeof text)) job->response.addresses.push_back(text);
    return CURL_SOCKET_BAD;
  }
  if (purpose == CURLSOCKTYPE_IPCXN && !mayReach(*job, classifyAddress(&address->addr))) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Called before each request goes out, on a new connection or one taken
// from the cache: a cached connection to aria2's port, opened by a request
// that had no rule, is no way around it.
int onPrerequest(void* user, char* primaryIp, char*, int, int) {
  auto* job = static_cast<Job*>(user);
  const std::optional<AddressKind> kind = classifyAddressText(primaryIp ? primaryIp : "");
  return mayReach(*job, kind.value_or(AddressKind::unspecified)) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// Name of a header line ("Accept" of "Accept: */*"), lower case; empty when
// the line has no colon.
std::string headerName(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return lower(trim(line.substr(0, colon)));
}

// The tab-separated fields of a cookie in Netscape form, as the cookie
// list gives them: domain, tail match, path, secure, expiry, name, value.
std::vector<std::string_view> cookieFields(std::string_view line) {
  std::vector<std::string_view> f;
  for (std::size_t at = 0;;) {
    const auto tab = line.find('\t', at);
    f.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  return f;
}

class Engine {
 public:
  std::shared_ptr<Transfer> start(Request request, std::function<void(Response&)> onEnd) {
    auto job = std::make_shared<Job>(*this, std::move(request), std::move(onEnd));
    if (!post({Operation::Add, job, {}, {}, {}, {}})) job->finish(false, true);
    return job;
  }

  void abort(const std::shared_ptr<Job>& job) {
    if (job->abortRequested.exchange(true)) return;
    post({Operation::Abort, job, {}, {}, {}, {}});
  }

  void closeAll() {
    {
      std::lock_guard lock(mutex_);
      refusing_ = true;
    }
    post({Operation::AbortAll, nullptr, {}, {}, {}, {}});
  }
  void reopen() {
    std::lock_guard lock(mutex_);
    refusing_ = false;
  }

  // Runs `task` on the network thread with a handle on the cookie store
  // (null when none could be made); false once the facility has shut down.
  bool runWithCookies(std::function<void(CURL*)> task) {
    return post({Operation::Run, nullptr, {}, {}, {}, {}, std::move(task)});
  }

  void setCookie(std::string line, std::string host, std::string name, std::string path) {
    post({Operation::Cookie, nullptr, std::move(line), std::move(host), std::move(name), std::move(path)});
  }

  void shutdown() {
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      thread = std::move(thread_);
    }
    wake();
    if (thread.joinable()) {
      thread.join();
      curl_global_cleanup();
    }
  }

 private:
  // Queues an operation for the network thread, starting it when needed.
  // False once the facility has shut down.
  bool post(Operation op) {
    bool wasEmpty;
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || (refusing_ && op.kind == Operation::Add)) return false;
      if (!thread_.joinable()) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
      }
      wasEmpty = queue_.empty();
      queue_.push_back(std::move(op));
    }
    // A queue that held operations already has its wake on the way.
    if (wasEmpty) wake();
    return true;
  }

  // Wakes the network thread. Outside the lock, so the woken thread does
  // not block on it at once; the counter lives as long as the process.
  void wake() {
    const int fd = wakeFd_.load();
    if (fd < 0) {
      // No counter could be made: curl's own wake, under the lock that
      // keeps the multi handle from going meanwhile.
      std::lock_guard lock(mutex_);
      if (multi_) curl_multi_wakeup(multi_);
      return;
    }
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  bool setUp(Job& job) {
    const Request& r = job.request;
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    job.easy = easy;
    const long connectMs = r.connectTimeoutMs > 0 ? r.connectTimeoutMs : defaultConnectMs.load();
    const long stallMs = r.stallTimeoutMs > 0 ? r.stallTimeoutMs : defaultStallMs.load();
    job.stallLimit = std::chrono::milliseconds(stallMs);
    job.lastByte = Clock::now();
    job.bodyLimit = r.maxBodyBytes;
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_URL, r.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, r.allowFtp ? "http,https,ftp" : "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, job.errorBuffer);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PROXY, r.proxy.c_str());  // empty: direct, whatever the environment says
    if (!r.proxy.empty()) set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!r.userAgent.empty()) set(CURLOPT_USERAGENT, r.userAgent.c_str());
    set(CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, 20L);
    set(CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    if (r.totalTimeoutMs > 0) set(CURLOPT_TIMEOUT_MS, r.totalTimeoutMs);
    if (r.maxBodyBytes > 0)
      set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::uint64_t>(r.maxBodyBytes, INT64_MAX)));
    set(CURLOPT_WRITEFUNCTION, onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&job));
    set(CURLOPT_HEADERFUNCTION, onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&job));
    set(CURLOPT_PRIVATE, static_cast<void*>(&job));
    set(CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
    set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(&job));
    if (r.resolveOnly) set(CURLOPT_CONNECT_ONLY, 1L);
    if (r.publicOnly) {
      set(CURLOPT_PREREQFUNCTION, onPrerequest);
      set(CURLOPT_PREREQDATA, static_cast<void*>(&job));
    }
    for (const std::string& site : r.trustedSites)
      if (const std::optional<std::string> origin = originOf(site)) job.trustedOrigins.push_back(*origin);
    if (r.useCookieStore) {
      set(CURLOPT_SHARE, share_);
      set(CURLOPT_COOKIEFILE, "");
    }

    // The caller's lines, then blanks that keep curl's own defaults out.
    bool hasAccept = false, hasContentType = false;
    std::string_view rest = r.headers;
    while (!rest.empty()) {
      const auto end = rest.find("\r\n");
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
      if (trim(line).empty()) continue;
      if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) continue;
      const std::string name = headerName(line);
      if (name == "content-length") continue;  // curl sends the real body length
      if (name == "accept") hasAccept = true;
      if (name == "content-type") hasContentType = true;
      job.headerList = curl_slist_append(job.headerList, std::string(line).c_str());
    }
    if (!hasAccept) job.headerList = curl_slist_append(job.headerList, "Accept:");
    if (!hasContentType) job.headerList = curl_slist_append(job.headerList, "Content-Type:");
    job.headerList = curl_slist_append(job.headerList, "Expect:");
    set(CURLOPT_HTTPHEADER, job.headerList);

    if (r.post) {
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      set(CURLOPT_POSTFIELDS, r.body.data());
    } else if (r.head) {
      set(CURLOPT_NOBODY, 1L);
      // A server may send a body after its HEAD answer all the same: the
      // connection is never taken for another request.
      set(CURLOPT_FORBID_REUSE, 1L);
    } else {
      set(CURLOPT_HTTPGET, 1L);
    }
    return ok && curl_multi_add_handle(multi_, easy) == CURLM_OK;
  }

  void end(Job* job, bool started, bool aborted) {
    auto it = running_.find(job);
    if (it == running_.end()) return;
    auto keep = it->second;
    running_.erase(it);
    // An aborted or failed transfer's connection may hold half a response:
    // never reuse it.
    if (aborted || !keep->response.error.empty()) curl_easy_setopt(job->easy, CURLOPT_FORBID_REUSE, 1L);
    curl_multi_remove_handle(multi_, job->easy);
    keep->finish(started, aborted);
  }

  // The handle through which the network thread reads and writes the
  // shared cookie store; made on first use.
  CURL* cookieEasy() {
    if (!cookieHandle_) {
      cookieHandle_ = curl_easy_init();
      if (!cookieHandle_) return nullptr;
      curl_easy_setopt(cookieHandle_, CURLOPT_SHARE, share_);
      curl_easy_setopt(cookieHandle_, CURLOPT_COOKIEFILE, "");
    }
    return cookieHandle_;
  }

  void applyCookie(const Operation& op) {
    if (!cookieEasy()) return;
    // Other cookies of this name kept for this host under another path go
    // first (the response's own cookie, learned by curl under the page's
    // directory, is the usual one): each name is sent once.
    curl_slist* cookies = nullptr;
    std::vector<std::string> expire;
    if (curl_easy_getinfo(cookieHandle_, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
      for (curl_slist* c = cookies; c; c = c->next) {
        const std::vector<std::string_view> f = cookieFields(c->data);
        if (f.size() < 7) continue;
        std::string_view domain = f[0];
        if (domain.substr(0, 10) == "#HttpOnly_") domain.remove_prefix(10);
        const bool tail = f[1] == "TRUE";
        std::string_view bare = domain;
        if (!bare.empty() && bare[0] == '.') bare.remove_prefix(1);
        if (lower(std::string(bare)) != op.cookieHost || f[5] != op.cookieName) continue;
        if (!tail && f[2] == op.cookiePath) continue;  // the one about to be replaced
        expire.push_back(std::string(domain) + "\t" + std::string(f[1]) + "\t" + std::string(f[2]) + "\t" +
                         std::string(f[3]) + "\t1\t" + std::string(f[5]) + "\t");
      }
      curl_slist_free_all(cookies);
    }
    for (const std::string& line : expire) curl_easy_setopt(cookieHandle_, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_setopt(cookieHandle_, CURLOPT_COOKIELIST, op.cookieLine.c_str());
  }

  // Ends every running transfer that has received nothing for longer than
  // its stall limit; returns how long until the next one could stall.
  long endStalled() {
    const auto now = Clock::now();
    long next = 3600 * 1000;
    std::vector<Job*> stalled;
    for (auto& [job, keep] : running_) {
      const auto deadline = job->lastByte + job->stallLimit;
      if (deadline <= now) {
        stalled.push_back(job);
      } else {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        next = std::min<long>(next, static_cast<long>(left));
      }
    }
    for (Job* job : stalled) {
      job->response.error =
          "no data received for " +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(job->stallLimit).count()) + " ms";
      job->response.outcome.kind = OutcomeKind::timedOut;
      end(job, true, false);
    }
    return next;
  }

  void run() {
    const int wakeFd = wakeFd_.load();
    bool woken = false;
    for (;;) {
      // The wake is taken back before the queue is read: an operation
      // queued after the read brings a wake of its own.
      if (woken) {
        std::uint64_t count;
        while (::read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
      }
      std::deque<Operation> ops;
      bool stop;
      {
        std::lock_guard lock(mutex_);
        ops.swap(queue_);
        stop = stopping_;
      }
      for (auto& op : ops) {
        switch (op.kind) {
          case Operation::Add:
            if (op.job->abortRequested || stop) {
              op.job->finish(true, true);
            } else if (setUp(*op.job)) {
              running_.emplace(op.job.get(), op.job);
            } else {
              op.job->finish(false, false);
            }
            break;
          case Operation::Abort: end(op.job.get(), true, true); break;
          case Operation::AbortAll:
            while (!running_.empty()) end(running_.begin()->first, true, true);
            break;
          case Operation::Cookie: applyCookie(op); break;
          case Operation::Run: op.run(cookieEasy()); break;
        }
      }
      if (stop) break;

      int active = 0;
      curl_multi_perform(multi_, &active);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* p = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &p);
        auto* job = static_cast<Job*>(p);
        if (msg->data.result == CURLE_FILESIZE_EXCEEDED && job->response.error.empty()) {
          job->response.error = "the body is larger than " + std::to_string(job->bodyLimit) + " bytes";
          job->response.outcome.kind = OutcomeKind::tooLarge;
        }
        // A refused address gives its own reason rather than curl's
        // "could not connect" or "aborted by callback".
        if (msg->data.result != CURLE_OK && job->response.refusedAddress && job->response.error.empty()) {
          job->response.error = kPrivateAddressRefused;
          job->response.outcome.kind = OutcomeKind::refusedAddress;
        }
        if (msg->data.result != CURLE_OK && job->response.error.empty()) {
          job->response.error = job->errorBuffer[0] ? job->errorBuffer : curl_easy_strerror(msg->data.result);
          job->response.outcome = outcomeOfCurlCode(msg->data.result);
          // A callback that stopped the transfer set its own kind already.
          if (job->response.outcome.kind == OutcomeKind::cancelled) job->response.outcome.kind = OutcomeKind::other;
        }
        end(job, true, false);
      }
      const long wait = endStalled();
      curl_waitfd wakeup{wakeFd, CURL_WAIT_POLLIN, 0};
      curl_multi_poll(multi_, wakeFd >= 0 ? &wakeup : nullptr, wakeFd >= 0 ? 1u : 0u,
                      static_cast<int>(std::min<long>(wait, INT_MAX)), nullptr);
      woken = (wakeup.revents & CURL_WAIT_POLLIN) != 0;
    }

    while (!running_.empty()) end(running_.begin()->first, true, true);
    std::lock_guard lock(mutex_);
    if (cookieHandle_) curl_easy_cleanup(cookieHandle_);
    cookieHandle_ = nullptr;
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
    curl_share_cleanup(share_);
    share_ = nullptr;
    // Operations queued between the last swap and the stop are ended too.
    for (auto& op : queue_)
      if (op.job) op.job->finish(true, true);
    queue_.clear();
  }

  std::mutex mutex_;
  std::deque<Operation> queue_;
  bool stopping_ = false;
  bool refusing_ = false;  // closeAll() until reopen(): new transfers end at once
  std::thread thread_;
  // Counter the network thread also waits on; never closed (the engine
  // lives as long as the process).
  std::atomic<int> wakeFd_{-1};
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  // Network thread only:
  CURL* cookieHandle_ = nullptr;
  std::unordered_map<Job*, std::shared_ptr<Job>> running_;
};

void Job::abort() { engine_.abort(shared_from_this()); }

// Lives as long as the process: transfers held by other libraries may
// still call into it while static objects are being destroyed.
Engine& engine() {
  static Engine* instance = new Engine;
  return *instance;
}

// Ends the network thread when the process exits or the library unloads.
struct ShutdownAtExit {
  ~ShutdownAtExit() { engine().shutdown(); }
} shutdownAtExit;

}  // namespace

void setDefaultLimits(Limits limits) {
  defaultConnectMs = limits.connectMs > 0 ? limits.connectMs : 30000;
  defaultStallMs = limits.stallMs > 0 ? limits.stallMs : 60000;
}

Limits defaultLimits() { return Limits{defaultConnectMs.load(), defaultStallMs.load()}; }

std::shared_ptr<Transfer> start(Request request) { return engine().start(std::move(request), nullptr); }

std::shared_ptr<Transfer> start(Request request, std::function<void(Response&)> onEnd) {
  return engine().start(std::move(request), std::move(onEnd));
}

Response perform(Request request) {
  auto transfer = engine().start(std::move(request), nullptr);
  return transfer->wait();
}

void setCookie(const std::string& host, const std::string& name, const std::string& data) {
  const std::string h = cleanField(lower(host));
  const std::string n = cleanField(name);
  if (h.empty() || trim(n).empty()) return;  // a nameless cookie cannot be stored
  const auto semicolon = data.find(';');
  const std::string value = cleanField(trim(std::string_view(data).substr(0, semicolon)));
  std::string path = "/";
  long long expires = 0;  // session cookie
  std::string_view attributes =
      semicolon == std::string::npos ? std::string_view{} : std::string_view(data).substr(semicolon + 1);
  while (!attributes.empty()) {
    const auto next = attributes.find(';');
    const std::string attribute = trim(attributes.substr(0, next));
    attributes = next == std::string_view::npos ? std::string_view{} : attributes.substr(next + 1);
    const auto eq = attribute.find('=');
    const std::string key = lower(trim(std::string_view(attribute).substr(0, eq)));
    const std::string val = eq == std::string::npos ? std::string{} : trim(std::string_view(attribute).substr(eq + 1));
    if (key == "path" && !val.empty() && val[0] == '/') {
      path = cleanField(val);
    } else if (key == "expires" && expires == 0) {
      const time_t t = curl_getdate(val.c_str(), nullptr);
      if (t != -1) expires = t > 0 ? t : 1;
    } else if (key == "max-age") {
      char* endp = nullptr;
      const long long seconds = std::strtoll(val.c_str(), &endp, 10);
      if (endp != val.c_str()) expires = seconds > 0 ? static_cast<long long>(std::time(nullptr)) + seconds : 1;
    }
  }
  // Netscape form; "FALSE" in the second field keeps the cookie to this host.
  engine().setCookie(h + "\tFALSE\t" + path + "\tFALSE\t" + std::to_string(expires) + "\t" + trim(n) + "\t" + value, h,
                     trim(n), path);
}

namespace {

Request fileRequest(const std::string& url, long totalTimeoutMs, std::uint64_t maxBytes) {
  Request request;
  request.url = url;
  request.totalTimeoutMs = totalTimeoutMs;
  request.maxBodyBytes = maxBytes;
  return request;
}

// The body of a transfer that ended well; empty on any failure.
std::string bodyOf(Request request) {
  Response response = perform(std::move(request));
  return response.started && !response.aborted && response.error.empty() ? std::move(response.body) : std::string{};
}

}  // namespace

std::string download(const std::string& url, long totalTimeoutMs, std::uint64_t maxBytes) {
  return bodyOf(fileRequest(url, totalTimeoutMs, maxBytes));
}

std::string downloadFromPage(const std::string& url, const std::vector<std::string>& trustedSites, long totalTimeoutMs,
                             std::uint64_t maxBytes) {
  Request request = fileRequest(url, totalTimeoutMs, maxBytes);
  request.publicOnly = true;
  request.trustedSites = trustedSites;
  return bodyOf(std::move(request));
}

Outcome answerOutcome(const Response& response) {
  if (!response.outcome.ok() || !response.error.empty() || response.aborted || !response.started) {
    Outcome failed = response.outcome;
    if (failed.ok()) failed.kind = response.aborted ? OutcomeKind::cancelled : OutcomeKind::other;
    return failed;
  }
  return outcomeOfHttpStatus(response.status);
}

bool sameOrigin(const std::string& a, const std::string& b) {
  const std::optional<std::string> x = originOf(a), y = originOf(b);
  return x && y && *x == *y;
}

void closeAll() { engine().closeAll(); }
void reopen() { engine().reopen(); }

std::vector<std::string> cookieHeaders(const std::vector<std::string>& urls) {
  // The scheme, host and path of each address, as the transfers read them.
  struct Target {
    std::string scheme, host, path;
  };
  std::vector<Target> targets(urls.size());
  bool any = false;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const std::optional<Address> a = parseAddress(urls[i]);
    if (a && (a->scheme == "http" || a->scheme == "https")) {
      targets[i] = {a->scheme, a->host, a->path};
      any = true;
    }
  }
  std::vector<std::string> none(urls.size());
  if (!any) return none;

  auto answer = std::make_shared<std::promise<std::vector<std::string>>>();
  std::future<std::vector<std::string>> headers = answer->get_future();
  const bool queued = engine().runWithCookies([answer, targets = std::move(targets)](CURL* store) {
    std::vector<std::string> texts(targets.size());
    curl_slist* cookies = nullptr;
    if (store && curl_easy_getinfo(store, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
      const long long now = static_cast<long long>(std::time(nullptr));
      for (curl_slist* c = cookies; c; c = c->next) {
        const std::vector<std::string_view> f = cookieFields(c->data);
        if (f.size() < 7 || f[2].empty()) continue;
        std::string_view domain = f[0];
        if (domain.substr(0, 10) == "#HttpOnly_") domain.remove_prefix(10);
        if (!domain.empty() && domain[0] == '.') domain.remove_prefix(1);
        const std::string bare = lower(std::string(domain));
        const std::string_view cookiePath = f[2];
        const long long expires = std::atoll(std::string(f[4]).c_str());
        if (expires != 0 && expires <= now) continue;
        for (std::size_t i = 0; i < targets.size(); ++i) {
          const Target& t = targets[i];
          if (t.host.empty()) continue;
          const bool hostMatches =
              bare == t.host || (f[1] == "TRUE" && t.host.size() > bare.size() &&
                                 t.host.compare(t.host.size() - bare.size(), bare.size(), bare) == 0 &&
                                 t.host[t.host.size() - bare.size() - 1] == '.');
          const bool pathMatches =
              t.path.compare(0, cookiePath.size(), cookiePath) == 0 &&
              (t.path.size() == cookiePath.size() || cookiePath.back() == '/' || t.path[cookiePath.size()] == '/');
          if (!hostMatches || !pathMatches || (f[3] == "TRUE" && t.scheme != "https")) continue;
          if (!texts[i].empty()) texts[i] += "; ";
          texts[i] += std::string(f[5]) + "=" + std::string(f[6]);
        }
      }
      curl_slist_free_all(cookies);
    }
    answer->set_value(std::move(texts));
  });
  // The network thread answers at once; a facility shutting down gives none.
  if (!queued || headers.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return none;
  try {
    return headers.get();
  } catch (const std::future_error&) {
    return none;
  }
}

std::string cookieHeader(const std::string& url) { return cookieHeaders({url}).front(); }

void shutdown() { engine().shutdown(); }

}  // namespace vidorra::net
