#include "setup.h"

namespace vidorra::skin {

// Until the skin engine is built, the window keeps the toolkit's own frame
// and its pages are switched with the tab control's own tabs.
void createSkinObjects() {}
void startSkin() {}
void dressMainWindow(const MainWindowParts&) {}
void releaseSkin() {}

}  // namespace vidorra::skin
