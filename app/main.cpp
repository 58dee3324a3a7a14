// Program entry: start-up in its fixed order, the message loop, then the
// shutdown routine.
#include <QApplication>

#include "config/settings.h"
#include "core/program_state.h"
#include "skin/setup.h"
#include "toolkit/ui.h"
#include "window/main_window.h"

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

}  // namespace

int main(int argc, char** argv) {
  // 1. The toolkit's runtime, and the settings every later step reads.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vidorra"));
  QApplication::setQuitOnLastWindowClosed(true);
  vidorra::loadSettings(QCoreApplication::applicationDirPath().toStdString());

  // 2. Program-wide objects.
  vidorra::programState().downloadLinks.clear();
  vidorra::skin::createSkinObjects();

  // 3. The shutdown routine.
  ShutdownRoutine shutdown;

  // 4. Skin start-up.
  vidorra::skin::startSkin();

  // 5. The main window; its creation handler runs before it is used.
  int rc = 0;
  {
    vidorra::MainWindow window;
    window.created();

    // 6. The message loop, until the main window is closed.
    rc = QApplication::exec();

    // Background tasks may still write controls: let them end first.
    vidorra::ui::waitForTasks();
  }
  return rc;
}
