/*
 * Defines installServiceHandlers with an empty body, so calling it installs nothing.
 */
#include "window/handlers.h"

namespace vidorra {

void installServiceHandlers(MainWindow&) {}

}  // namespace vidorra
