// vidorra-demo-sites: local stand-ins for the catalogue, member and service
// sites. Each site listens on its own loopback address only:
//   catalogue 127.0.0.1, member 127.0.0.2, service 127.0.0.3
// on port 18561 by default (--port-base N: port N; 0: free ports chosen by
// the system). --settings-out FILE writes a settings file pointing the
// program at the running sites; --user-settings writes the sites' settings
// into the user's settings file of the program beside this one (the
// installed demo's `vidorra-demo`); --seed N chooses the generated content;
// --latency-ms N delays every answer by N ms, standing in for a remote site.
// Prints the three base addresses, one a line, then serves until SIGINT or
// SIGTERM and exits 0.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/links/link_export.h"
#include "demo/catalogue.h"
#include "demo/member.h"
#include "demo/pictures.h"
#include "demo/service.h"
#include "web/config/atomic_file.h"
#include "web/config/ini.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"

namespace {

constexpr const char* kCatalogueHost = "127.0.0.1";
constexpr const char* kMemberHost = "127.0.0.2";
constexpr const char* kServiceHost = "127.0.0.3";
constexpr int kDefaultPort = 18561;
constexpr auto kSlowDelay = std::chrono::seconds(3);

struct Options {
  int portBase = kDefaultPort;
  std::string settingsOut;
  bool userSettings = false;
  std::uint64_t seed = demo::CatalogueSite::kDefaultSeed;
  int latencyMs = 0;
};

void usage(FILE* out) {
  std::fprintf(out,
               "usage: vidorra-demo-sites [--port-base N] [--settings-out FILE] [--user-settings] [--seed N]\n"
               "                          [--latency-ms N]\n"
               "  --port-base N      port of each site on its own loopback address (default %d;\n"
               "                     0 picks free ports)\n"
               "  --settings-out F   write a settings file pointing at the running sites\n"
               "  --user-settings    point the user's own settings file at the running sites\n"
               "                     (other lines of it are kept)\n"
               "  --seed N           seed of the generated content (default %llu)\n"
               "  --latency-ms N     delay every answer by N milliseconds (0 to 60000; default 0),\n"
               "                     standing in for a remote site\n",
               kDefaultPort, static_cast<unsigned long long>(demo::CatalogueSite::kDefaultSeed));
}

bool parseNumber(const char* text, unsigned long long max, unsigned long long* out) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  if (std::strlen(text) > 19) return false;
  *out = std::strtoull(text, nullptr, 10);
  return *out <= max;
}

// Parses the command line; returns false (after a message) on bad input.
bool parseOptions(int argc, char** argv, Options* o, bool* help) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    if (a == "--help" || a == "-h") {
      *help = true;
      return true;
    } else if (a == "--port-base") {
      if (!parseNumber(value, 65535, &n)) {
        std::fprintf(stderr, "vidorra-demo-sites: --port-base needs a port number from 0 to 65535\n");
        return false;
      }
      o->portBase = static_cast<int>(n);
      ++i;
    } else if (a == "--seed") {
      if (!parseNumber(value, ~0ull, &n)) {
        std::fprintf(stderr, "vidorra-demo-sites: --seed needs a whole number\n");
        return false;
      }
      o->seed = n;
      ++i;
    } else if (a == "--latency-ms") {
      if (!parseNumber(value, 60000, &n)) {
        std::fprintf(stderr, "vidorra-demo-sites: --latency-ms needs a whole number from 0 to 60000\n");
        return false;
      }
      o->latencyMs = static_cast<int>(n);
      ++i;
    } else if (a == "--user-settings") {
      o->userSettings = true;
    } else if (a == "--settings-out") {
      if (!value || !*value) {
        std::fprintf(stderr, "vidorra-demo-sites: --settings-out needs a file name\n");
        return false;
      }
      o->settingsOut = value;
      ++i;
    } else {
      std::fprintf(stderr, "vidorra-demo-sites: unknown argument %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

// Binds a server to host; returns the port or -1.
int bindServer(httplib::Server& server, const char* host, int port) {
  if (port == 0) return server.bind_to_any_port(host);
  return server.bind_to_port(host, port) ? port : -1;
}

// Waits out the slow category's delay, or less when the sites stop.
class Stopper {
 public:
  void stop() {
    std::lock_guard lock(m_);
    stopping_ = true;
    cv_.notify_all();
  }
  void sleep(std::chrono::milliseconds d) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, d, [&] { return stopping_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool stopping_ = false;
};

std::string intGroup(const httplib::Request& req, std::size_t i) { return req.matches[i]; }

void mountCatalogue(httplib::Server& server, const demo::CatalogueSite& site, std::uint64_t seed, Stopper& stopper) {
  constexpr const char* html = "text/html; charset=utf-8";
  server.Get(R"(/List000/Catalog_(\d{1,6})_T(\d{1,6})\.html)",
             [&site, &stopper, html](const httplib::Request& req, httplib::Response& res) {
               const int n = std::stoi(intGroup(req, 1)), page = std::stoi(intGroup(req, 2));
               if (n == demo::CatalogueSite::kSlowCatalogue) stopper.sleep(kSlowDelay);
               if (auto text = site.listPage(n, page)) res.set_content(*text, html);
               else res.status = 404;
             });
  server.Get(R"(/Soft/(\d{1,6})/(\d{1,9})\.html)", [&site, html](const httplib::Request& req, httplib::Response& res) {
    if (auto text = site.detailPage(std::stoi(intGroup(req, 1)), std::stoi(intGroup(req, 2))))
      res.set_content(*text, html);
    else res.status = 404;
  });
  // The site's files: GET and HEAD, and ranged GETs (206, Content-Range).
  server.Get(R"(/down/(\d{1,9})/(\d{1,3})/.*)", [&site](const httplib::Request& req, httplib::Response& res) {
    res.set_content(site.downloadFile(std::stoi(intGroup(req, 1)), std::stoi(intGroup(req, 2))),
                    "application/octet-stream");
  });
  // Files that answer a link check in other ways: HEAD refused (405), a
  // HEAD without a length (a chunked answer), a redirect to the file, 404,
  // 410 and 500.
  server.Get(R"(/check/(nohead|nolength|redirect|missing|gone|broken)/(\d{1,9})/(\d{1,3})/(.*))",
             [&site](const httplib::Request& req, httplib::Response& res) {
               const std::string kind = req.matches[1];
               const int id = std::stoi(intGroup(req, 2)), number = std::stoi(intGroup(req, 3));
               if (kind == "missing") {
                 res.status = 404;
               } else if (kind == "gone") {
                 res.status = 410;
               } else if (kind == "broken") {
                 res.status = 500;
               } else if (kind == "redirect") {
                 res.set_redirect("/down/" + std::to_string(id) + "/" + std::to_string(number) + "/" +
                                  std::string(req.matches[4]));
               } else if (kind == "nohead" && req.method == "HEAD") {
                 res.status = 405;
                 res.set_header("Allow", "GET");
               } else if (kind == "nolength") {
                 auto bytes = std::make_shared<std::string>(site.downloadFile(id, number));
                 res.set_chunked_content_provider("application/octet-stream",
                                                  [bytes](size_t offset, httplib::DataSink& sink) {
                                                    if (offset < bytes->size())
                                                      sink.write(bytes->data() + offset, bytes->size() - offset);
                                                    else sink.done();
                                                    return true;
                                                  });
               } else {
                 res.set_content(site.downloadFile(id, number), "application/octet-stream");
               }
             });
  server.Get(R"(/uploads/pic/(\d{1,9})\.jpg)", [seed](const httplib::Request& req, httplib::Response& res) {
    res.set_content(demo::demoJpeg(seed ^ std::stoull(intGroup(req, 1)), 320, 200), "image/jpeg");
  });
  server.Get("/pagead/show_ads.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("/* demo advertising slot: nothing is shown */\n", "application/javascript");
  });
  server.Get("/js/select.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "function selectAll(f){for(var i=0;i<f.elements.length;i++){var e=f.elements[i];"
        "if(e.type=='checkbox')e.checked=true;}}\n",
        "application/javascript");
  });
  server.Get(
      "/", [&site, html](const httplib::Request&, httplib::Response& res) { res.set_content(site.indexPage(), html); });
}

bool writeSettings(const std::string& path, const vidorra::Settings& s) {
  std::string text = "; Vidorra settings for the demo sites started by vidorra-demo-sites. UTF-8.\n[Settings]\n";
  for (const vidorra::SettingKey& k : vidorra::settingKeys()) {
    const std::string& v = s.*(k.field);
    text += std::string(k.key) + "=" + (k.keepUtf8 ? v : vidorra::utf8FromGbk(v)) + "\n";
  }
  // Whole or not at all, through a temporary name of its own: never a
  // fixed one that another process (or a link planted there) could hold.
  std::string why;
  if (vidorra::files::writeFileAtomically(path, text, &why)) return true;
  std::fprintf(stderr, "vidorra-demo-sites: %s\n", why.c_str());
  return false;
}

// Writes the settings that name the sites, and the sign-in values that go
// with them, into the settings file the program writes its own settings
// to; every other line of that file stays. Returns the file's path, or an
// empty text after a message.
std::string writeUserSettings(const vidorra::Settings& s) {
  const std::string path = vidorra::paths::settingsWriteFile(vidorra::paths::programDirectory());
  std::string why;
  if (!vidorra::paths::makeFolderOf(path, &why)) {
    std::fprintf(stderr, "vidorra-demo-sites: cannot write the settings file %s: %s\n", path.c_str(), why.c_str());
    return {};
  }
  for (const char* key :
       {"catalogueSiteBase", "ServiceSiteBase", "MemberSiteBase", "LoginCheckCode", "LoginSuccessMarker",
        "GuestAccount", "GuestPassword", "detailAdScriptAddress", "detailSelectScriptAddress"}) {
    for (const vidorra::SettingKey& k : vidorra::settingKeys()) {
      if (std::strcmp(k.key, key) != 0) continue;
      const std::string& v = s.*(k.field);
      if (!vidorra::ini::writeKey(path, "Settings", key, k.keepUtf8 ? v : vidorra::utf8FromGbk(v), &why)) {
        std::fprintf(stderr, "vidorra-demo-sites: cannot write the settings file %s: %s\n", path.c_str(), why.c_str());
        return {};
      }
    }
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  bool help = false;
  if (!parseOptions(argc, argv, &opt, &help)) {
    usage(stderr);
    return 2;
  }
  if (help) {
    usage(stdout);
    return 0;
  }

  // Signals are taken by sigwait on the main thread only; every server
  // thread inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  httplib::Server catalogue, member, service;
  const char* hosts[] = {kCatalogueHost, kMemberHost, kServiceHost};
  httplib::Server* servers[] = {&catalogue, &member, &service};
  int ports[3] = {};
  for (int i = 0; i < 3; ++i) {
    servers[i]->set_keep_alive_timeout(1);
    // Answers leave at once: with Nagle's algorithm a kept-alive answer
    // waits for the client's delayed acknowledgement of the previous one.
    servers[i]->set_tcp_nodelay(true);
    // Address reuse only: a port another process listens on must fail to
    // bind instead of being shared with it.
    servers[i]->set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    ports[i] = bindServer(*servers[i], hosts[i], opt.portBase);
    if (ports[i] < 0) {
      std::fprintf(stderr, "vidorra-demo-sites: cannot listen on %s port %d (in use?); try --port-base 0\n", hosts[i],
                   opt.portBase);
      return 1;
    }
  }
  const auto base = [&](int i) { return "http://" + std::string(hosts[i]) + ":" + std::to_string(ports[i]); };

  vidorra::Settings s = vidorra::defaultSettings();
  s.catalogueSiteBase = base(0);
  s.MemberSiteBase = base(1);
  s.ServiceSiteBase = base(2);
  s.detailAdScriptAddress = base(0) + "/pagead/show_ads.js";
  s.detailSelectScriptAddress = base(0) + "/js/select.js";
  s.LoginCheckCode = kMemberHost;

  Stopper stopper;
  demo::CatalogueSite catalogueSite(opt.seed, base(0), s.detailAdScriptAddress, s.detailSelectScriptAddress);
  demo::MemberSite memberSite(opt.seed, kMemberHost);
  demo::ServiceSite serviceSite(opt.seed, base(2));
  s.LoginSuccessMarker = memberSite.successMarker();
  if (opt.latencyMs > 0) {
    // Every request waits before it is routed (on its own server thread,
    // so answers to several connections wait side by side).
    const auto latency = std::chrono::milliseconds(opt.latencyMs);
    for (httplib::Server* srv : servers)
      srv->set_pre_routing_handler([&stopper, latency](const httplib::Request&, httplib::Response&) {
        stopper.sleep(latency);
        return httplib::Server::HandlerResponse::Unhandled;
      });
  }
  mountCatalogue(catalogue, catalogueSite, opt.seed, stopper);
  memberSite.mount(member);
  serviceSite.mount(service);

  if (!opt.settingsOut.empty() && !writeSettings(opt.settingsOut, s)) {
    std::fprintf(stderr, "vidorra-demo-sites: cannot write the settings file %s\n", opt.settingsOut.c_str());
    return 1;
  }
  if (opt.userSettings) {
    const std::string written = writeUserSettings(s);
    if (written.empty()) return 1;
    std::fprintf(stderr,
                 "vidorra-demo-sites: %s now points Vidorra at these sites; start Vidorra and sign in, for\n"
                 "example as vmember4 with the password lv4pass (more accounts: the demo's README).\n",
                 written.c_str());
  }

  std::thread threads[3];
  for (int i = 0; i < 3; ++i) threads[i] = std::thread([srv = servers[i]] { srv->listen_after_bind(); });
  // stop() only ends a server that is already running; wait for all three
  // before the addresses go out and a stop signal can be taken.
  for (httplib::Server* srv : servers)
    while (!srv->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 3; ++i) std::printf("%s\n", base(i).c_str());
  std::fflush(stdout);

  int received = 0;
  while (sigwait(&stopSignals, &received) != 0) {
  }
  stopper.stop();
  for (httplib::Server* srv : servers) srv->stop();
  for (std::thread& t : threads) t.join();
  return 0;
}
