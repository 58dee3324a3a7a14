/*
 * Builds the main window and adds four pages in a fixed order: catalogue, service, member,
 * desktop. Each page reaches the window as a unique pointer made here.
 */
#include "app/shell/make_main_window.h"

#include "app/catalogue/catalogue_page.h"
#include "app/desktop/desktop_page.h"
#include "app/member/member_page.h"
#include "app/service/service_page.h"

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
