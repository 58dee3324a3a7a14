/*
 * Links the service page into the window. install adds its handlers, and startAfterConfiguration
 * starts the animation setup task for the window.
 */
#include "app/service/service_page.h"

#include "app/service/service_handlers.h"
#include "app/service/suggestion_page.h"

namespace vidorra {

void ServicePage::install(MainWindow& w) { installServiceHandlers(w); }

void ServicePage::startAfterConfiguration(MainWindow& w) { startAnimationSetupTask(w); }

}  // namespace vidorra
