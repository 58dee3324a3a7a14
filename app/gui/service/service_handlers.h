// The plug-in list page's and the suggestion page's handlers on the main
// window.
#pragma once

namespace vidorra {
class MainWindow;

void installServiceHandlers(MainWindow& w);

}  // namespace vidorra
