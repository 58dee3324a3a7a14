// Measures the web layer against a loopback server and prints
//   visitpage_overhead_ratio  (50 KB GET through visitPage / bare libcurl GET)
//   visitpage_overhead_us     (visitPage minus the bare libcurl GET, per call)
//   ui_stall_max_ms           (longest gap between 1 ms timer events while a
//                              slowly sent 5 MB page downloads)
//   abort_latency_ms          (abandoned worker -> its connection closed)
// as "name value unit" lines.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/quick.h"
#include "tests/support/raw_http_server.h"
#include "web/http/visit_page.h"

using namespace vidorra;
using namespace vidorra::test;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct Overhead {
  double ratio = 0;      // visitPage time / bare libcurl time
  double perCallUs = 0;  // visitPage time - bare libcurl time, per call
};

// visitPage against a bare libcurl GET of the same 50 KB page, each on its
// own kept-alive connection, in alternating rounds so that both sides see
// the same machine load; the median round of each figure.
Overhead overhead(RawHttpServer& server) {
  server.on("/page50k", respond(std::string(50 * 1024, 'x')));
  const std::string url = server.url("/page50k");

  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");

  const int rounds = bench::rounds(15, 3), perRound = bench::rounds(40, 10);
  std::vector<double> ratios, differences;
  for (int warm = 0; warm < 20; ++warm) {
    visitPage(url);
    body.clear();
    curl_easy_perform(easy);
  }
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    for (int i = 0; i < perRound; ++i) visitPage(url);
    const double ours = ms(Clock::now() - t0);
    t0 = Clock::now();
    for (int i = 0; i < perRound; ++i) {
      body.clear();
      curl_easy_perform(easy);
    }
    const double bare = ms(Clock::now() - t0);
    ratios.push_back(ours / bare);
    differences.push_back((ours - bare) * 1000.0 / perRound);
  }
  curl_easy_cleanup(easy);
  return {median(ratios), median(differences)};
}

// Longest gap between the events of a 1 ms timer while it runs: how long
// the event loop was kept from handling events.
class GapMeter {
 public:
  GapMeter() {
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      if (measuring_) maxGap_ = std::max(maxGap_, ms(now - last_));
      last_ = now;
      measuring_ = true;
    });
    ticker_.start(1);
  }
  double maxGapMs() const { return maxGap_; }

 private:
  QTimer ticker_;
  double maxGap_ = 0;
  bool measuring_ = false;
  Clock::time_point last_;
};

// The longest gap while the event loop waits for `durationMs` with nothing
// else to do: how much of a stall the machine itself causes.
double idleStallMax(int durationMs) {
  GapMeter meter;
  QEventLoop loop;
  QTimer::singleShot(durationMs, &loop, &QEventLoop::quit);
  loop.exec();
  return meter.maxGapMs();
}

double uiStallMax(RawHttpServer& server, double* downloadMs) {
  CannedResponse slow = respond(std::string(5 * 1024 * 1024, 'y'));
  slow.dripBytes = 32 * 1024;
  slow.dripIntervalMs = 3;
  server.on("/page5m", slow);
  std::string url = server.url("/page5m");

  GapMeter meter;
  const auto began = Clock::now();
  const std::string body = visitPage(url);
  *downloadMs = ms(Clock::now() - began);
  if (body.size() != 5u * 1024 * 1024) std::fprintf(stderr, "ui_stall: short body %zu\n", body.size());
  return meter.maxGapMs();
}

double abortLatency(RawHttpServer& server) {
  std::vector<double> samples;
  for (int i = 0, n = bench::rounds(5, 2); i < n; ++i) {
    RawHttpServer stallServer;
    CannedResponse stall;
    stall.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nsome bytes";
    stall.stall = true;
    stallServer.on("/stall", stall);
    std::string url = stallServer.url("/stall");
    VisitOptions o;
    o.timeoutSeconds = 1;
    // visitPage aborts the worker's transfer right before it returns.
    visitPage(url, o);
    const auto abandonedAt = Clock::now();
    const auto closed = stallServer.waitForClientClose(std::chrono::seconds(10));
    samples.push_back(closed ? std::max(0.0, ms(*closed - abandonedAt)) : 10000.0);
  }
  (void)server;
  return *std::max_element(samples.begin(), samples.end());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RawHttpServer server;
  const Overhead o = overhead(server);
  std::printf("visitpage_overhead_ratio %.3f ratio\n", o.ratio);
  std::printf("visitpage_overhead_us %.1f us\n", o.perCallUs);
  double downloadMs = 0;
  std::printf("ui_stall_max_ms %.2f ms\n", uiStallMax(server, &downloadMs));
  // The same measure with no download, over as long a time, for comparison.
  std::printf("ui_stall_idle_baseline_ms %.2f ms\n", idleStallMax(static_cast<int>(downloadMs)));
  std::printf("abort_latency_ms %.2f ms\n", abortLatency(server));
  return 0;
}
