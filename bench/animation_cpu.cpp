// CPU use of the main window over five idle seconds, with the suggestion
// page (and its decoration) shown and with another page shown. The window
// is the real one, created as at start-up; the service site is a closed
// port, so no traffic runs while measuring. Prints "name value unit".
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "bench/quick.h"
#include "web/config/settings.h"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void runEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Percent of one core used by the process while the window idles.
double idlePercent(int ms) {
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = cpuSeconds();
  runEventLoopFor(ms);
  const double cpu = cpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return 100.0 * cpu / wall;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  vidorra::Settings s = vidorra::defaultSettings();
  s.ServiceSiteBase = "http://127.0.0.1:1";
  vidorra::setSettings(s);

  const auto window = vidorra::makeMainWindow();
  vidorra::MainWindow& w = *window;
  w.created();
  vidorra::ui::waitForTasks();

  vidorra::ui::setCurrentPage(w.高级选择夹, 2);
  runEventLoopFor(vidorra::bench::rounds(1000, 200));
  const double shown = idlePercent(vidorra::bench::rounds(5000, 500));

  vidorra::ui::setCurrentPage(w.高级选择夹, 3);
  runEventLoopFor(vidorra::bench::rounds(1000, 200));
  const double hidden = idlePercent(vidorra::bench::rounds(5000, 500));

  std::printf("animation_cpu_shown_percent %.3f %%\n", shown);
  std::printf("animation_cpu_hidden_percent %.3f %%\n", hidden);
  return 0;
}
