// The internet facility over libcurl: one network thread, one multi handle,
// one cookie store (a curl share used only on that thread).
#include "net/internet.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vidorra::net {
namespace {

class Engine;

class Job final : public Transfer, public std::enable_shared_from_this<Job> {
 public:
  Job(Engine& engine, Request r) : engine_(engine), request(std::move(r)) {}
  ~Job() override;

  Response wait() override {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_; });
    Response out;
    out.started = response.started;
    out.aborted = response.aborted;
    out.headers.swap(response.headers);
    out.body.swap(response.body);
    return out;
  }
  void abort() override;
  bool finished() const override {
    std::lock_guard lock(mutex_);
    return done_;
  }

  // Network thread only, until finish().
  void finish(bool started, bool aborted) {
    if (easy) {
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    if (headerList) {
      curl_slist_free_all(headerList);
      headerList = nullptr;
    }
    std::lock_guard lock(mutex_);
    response.started = started;
    response.aborted = aborted;
    done_ = true;
    ended_.notify_all();
  }

  Engine& engine_;
  Request request;
  Response response;  // written by the network thread until done
  std::atomic<bool> abortRequested{false};
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  bool headerBlockEnded = false;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
};

Job::~Job() {
  if (easy) curl_easy_cleanup(easy);
  if (headerList) curl_slist_free_all(headerList);
}

struct Operation {
  enum Kind { Add, Abort, Cookie } kind;
  std::shared_ptr<Job> job;
  std::string cookieLine;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
  if (job->response.body.empty()) {
    // Room for the announced length at once (within reason), so a large
    // page is not copied over and over while it grows.
    curl_off_t length = -1;
    if (curl_easy_getinfo(job->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        length <= 256 * 1024 * 1024)
      job->response.body.reserve(static_cast<std::size_t>(length));
  }
  job->response.body.append(data, size * count);
  return size * count;
}

// Keeps the header block of the last response only: a status line starts a
// new block (redirects, interim responses, proxy tunnels).
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<Job*>(user);
  const std::string_view line(data, size * count);
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") job->response.headers.clear();
  job->response.headers.append(line);
  return size * count;
}

// Name of a header line ("Accept" of "Accept: */*"), lower case; empty when
// the line has no colon.
std::string headerName(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return lower(trim(line.substr(0, colon)));
}

class Engine {
 public:
  std::shared_ptr<Transfer> start(Request request) {
    auto job = std::make_shared<Job>(*this, std::move(request));
    if (!post({Operation::Add, job, {}})) job->finish(false, true);
    return job;
  }

  void abort(const std::shared_ptr<Job>& job) {
    if (job->abortRequested.exchange(true)) return;
    post({Operation::Abort, job, {}});
  }

  void setCookie(std::string line) { post({Operation::Cookie, nullptr, std::move(line)}); }

  void shutdown() {
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      if (multi_) curl_multi_wakeup(multi_);
      thread = std::move(thread_);
    }
    if (thread.joinable()) {
      thread.join();
      curl_global_cleanup();
    }
  }

 private:
  // Queues an operation for the network thread, starting it when needed.
  // False once the facility has shut down.
  bool post(Operation op) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    if (!thread_.joinable()) {
      curl_global_init(CURL_GLOBAL_DEFAULT);
      multi_ = curl_multi_init();
      share_ = curl_share_init();
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      thread_ = std::thread([this] { run(); });
    }
    queue_.push_back(std::move(op));
    curl_multi_wakeup(multi_);
    return true;
  }

  bool setUp(Job& job) {
    const Request& r = job.request;
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    job.easy = easy;
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_URL, r.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PROXY, r.proxy.c_str());  // empty: direct, whatever the environment says
    if (!r.proxy.empty()) set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!r.userAgent.empty()) set(CURLOPT_USERAGENT, r.userAgent.c_str());
    set(CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, 20L);
    set(CURLOPT_WRITEFUNCTION, onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&job));
    set(CURLOPT_HEADERFUNCTION, onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&job));
    set(CURLOPT_PRIVATE, static_cast<void*>(&job));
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
    // An aborted transfer's connection holds half a response: never reuse it.
    if (aborted) curl_easy_setopt(job->easy, CURLOPT_FORBID_REUSE, 1L);
    curl_multi_remove_handle(multi_, job->easy);
    keep->finish(started, aborted);
  }

  void applyCookie(const std::string& line) {
    if (!cookieHandle_) {
      cookieHandle_ = curl_easy_init();
      if (!cookieHandle_) return;
      curl_easy_setopt(cookieHandle_, CURLOPT_SHARE, share_);
      curl_easy_setopt(cookieHandle_, CURLOPT_COOKIEFILE, "");
    }
    curl_easy_setopt(cookieHandle_, CURLOPT_COOKIELIST, line.c_str());
  }

  void run() {
    for (;;) {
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
          case Operation::Abort:
            end(op.job.get(), true, true);
            break;
          case Operation::Cookie:
            applyCookie(op.cookieLine);
            break;
        }
      }
      if (stop) break;

      int active = 0;
      curl_multi_perform(multi_, &active);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* job = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &job);
        end(static_cast<Job*>(job), true, false);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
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
  std::thread thread_;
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

std::shared_ptr<Transfer> start(Request request) { return engine().start(std::move(request)); }

Response perform(Request request) {
  auto transfer = engine().start(std::move(request));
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
  std::string_view attributes = semicolon == std::string::npos ? std::string_view{} : std::string_view(data).substr(semicolon + 1);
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
  engine().setCookie(h + "\tFALSE\t" + path + "\tFALSE\t" + std::to_string(expires) + "\t" + trim(n) + "\t" + value);
}

std::string download(const std::string& url) {
  Request request;
  request.url = url;
  Response response = perform(std::move(request));
  return response.started && !response.aborted ? std::move(response.body) : std::string{};
}

void shutdown() { engine().shutdown(); }

}  // namespace vidorra::net
