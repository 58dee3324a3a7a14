#include "window/handlers.h"

namespace vidorra {

void installCatalogueHandlers(MainWindow&) {}

}  // namespace vidorra
