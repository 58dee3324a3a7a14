// The rest of window creation after the skin dressing: the service-site
// configuration fetch and the window's background tasks.
#pragma once

namespace vidorra {
class MainWindow;

void continueWindowCreation(MainWindow& w);

}  // namespace vidorra
