// Program entry: start-up in its fixed order, the message loop, then the
// shutdown routine.
#include <QApplication>
#include <QDBusConnection>
#include <QSocketNotifier>

#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <memory>

#include "app/core/program_state.h"
#include "app/desktop/hand_over.h"
#include "app/gui/desktop/desktop_page.h"
#include "app/gui/desktop/single_copy.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "skin/setup.h"
#include "web/config/settings.h"
#include "web/http/exchange.h"
#include "web/net/internet.h"

namespace {

// The shutdown routine: registered at start-up, runs exactly once when the
// program ends, after the message loop.
class ShutdownRoutine {
 public:
  ShutdownRoutine() = default;
  ShutdownRoutine(const ShutdownRoutine&) = delete;
  ShutdownRoutine& operator=(const ShutdownRoutine&) = delete;
  ~ShutdownRoutine() {
    vidorra::releaseProgramState();
    vidorra::skin::releaseSkin();
  }
};

// SIGINT and SIGTERM close the main window like the user would, so the
// shutdown routine runs and the program ends normally.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void closeOnTerminationSignals(QWidget* window) {
  if (::pipe(signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
    window->close();
  });
  struct sigaction sa {};
  sa.sa_handler = onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // The toolkit's runtime first, and (after the single-copy check) the
  // settings every later step reads.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vidorra"));
  // The desktop entry's id: docks group the window under the entry's icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(VIDORRA_APP_ID));
  QApplication::setQuitOnLastWindowClosed(true);

  // One copy per desktop session: a copy already running takes this
  // launch's addresses (or only comes to the front) and this launch ends,
  // with status 1 when that copy did not take them all (stderr says why).
  // A launch that found a running copy never opens a window of its own.
  // Without a session bus this launch runs on its own.
  const QStringList addresses = QApplication::arguments().mid(1);
  vidorra::desktop::ApplicationService service;
  if (service.claim(QDBusConnection::sessionBus()) == vidorra::desktop::ApplicationService::Claim::taken)
    return vidorra::desktop::handOver(QDBusConnection::sessionBus(), addresses) ? 0 : 1;

  vidorra::ui::setUpFonts();
  vidorra::loadSettings(QCoreApplication::applicationDirPath().toStdString());
  vidorra::setMaxResponseBytes(vidorra::maxResponseBytesOf(vidorra::settings()));

  // The program-wide objects: the links list and the skin engine's objects.
  vidorra::programState().downloadLinks.clear();
  vidorra::skin::createSkinObjects();

  // The shutdown routine, once what it releases exists; it runs when main
  // returns.
  ShutdownRoutine shutdown;

  // The skin engine's start: its imaging side, the icon, its defaults.
  vidorra::skin::startSkin();

  // The main window with its pages; its creation handler runs before it
  // is used.
  int rc = 0;
  {
    const std::unique_ptr<vidorra::MainWindow> window = vidorra::makeMainWindow();
    closeOnTerminationSignals(window.get());
    window->created();

    // The message loop, until the main window is closed. A window
    // closed while its creation handler still waited for a page (a close
    // request during the configuration fetch) ends the program at once.
    // Launches' requests, the program's own command line first, go to the
    // window from now on.
    if (window->isVisible()) {
      if (!addresses.isEmpty()) {
        // As many as may wait at once; the message counts the rest.
        const auto kept = static_cast<qsizetype>(vidorra::desktop::kMaxWaitingAddresses);
        service.post(
            {addresses.mid(0, kept), {}, static_cast<std::size_t>(std::max<qsizetype>(addresses.size() - kept, 0))});
      }
      vidorra::serveLaunchRequests(service, *window);
      rc = QApplication::exec();
    }
    service.setHandler(nullptr);

    // Every transfer ends now and every later one fails at once, so the
    // background tasks end promptly; they may still write controls: let
    // them end before the window goes.
    vidorra::net::shutdown();
    vidorra::ui::waitForTasks();
  }
  return rc;
}
