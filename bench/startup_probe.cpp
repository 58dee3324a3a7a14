// A measuring probe loaded into the real program with LD_PRELOAD by
// bench/figures/window.py. When the application object is made it watches
// for the first paint of a top-level window and, once that paint has been
// handled, writes "shown <CLOCK_MONOTONIC ns>" to the file named by
// VIDORRA_PROBE_OUT. It changes nothing else in the program.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      seen_ = true;
      // Runs after this paint and the rest of its frame have been handled.
      QTimer::singleShot(0, [] { report(); });
    }
    return false;
  }

 private:
  static void report() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = std::getenv("VIDORRA_PROBE_OUT");
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fclose(f);
    }
  }

  bool seen_ = false;
};

void installProbe() {
  QCoreApplication* app = QCoreApplication::instance();
  auto* probe = new FirstPaint;
  probe->setParent(app);
  app->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
