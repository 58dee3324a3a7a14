/*
 * Builds the main window for its caller and adds the catalogue, service, member and desktop pages
 * one after another. The order of the addPage calls is the order the header relies on.
 */
#include "app/gui/shell/make_main_window.h"

#include "app/gui/catalogue/catalogue_page.h"
#include "app/gui/desktop/desktop_page.h"
#include "app/gui/member/member_page.h"
#include "app/gui/service/service_page.h"

namespace vidorra {

std::unique_ptr<MainWindow> makeMainWindow() {
  auto w = std::make_unique<MainWindow>();
  w->addPage(std::make_unique<CataloguePage>());
  w->addPage(std::make_unique<ServicePage>());
  w->addPage(std::make_unique<MemberPage>());
  w->addPage(std::make_unique<DesktopPage>());
  return w;
}

}  // namespace vidorra
