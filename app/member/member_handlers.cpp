/*
 * Defines installMemberHandlers with an empty body, so calling it leaves the window unchanged.
 */
#include "window/handlers.h"

namespace vidorra {

void installMemberHandlers(MainWindow&) {}

}  // namespace vidorra
