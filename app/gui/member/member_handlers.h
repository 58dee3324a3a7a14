// The member card's and the sign-in page's handlers on the main window.
#pragma once

namespace vidorra {
class MainWindow;

void installMemberHandlers(MainWindow& w);

}  // namespace vidorra
