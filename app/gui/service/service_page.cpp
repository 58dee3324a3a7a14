/*
 * Routes the window page's two hooks to the service handlers and to the suggestion page's
 * animation set-up task.
 */
#include "app/gui/service/service_page.h"

#include "app/gui/service/service_handlers.h"
#include "app/gui/service/suggestion_page.h"

namespace vidorra {

void ServicePage::install(MainWindow& w) { installServiceHandlers(w); }

void ServicePage::startAfterConfiguration(MainWindow& w) { startAnimationSetupTask(w); }

}  // namespace vidorra
