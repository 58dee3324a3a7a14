// Each page's handlers are installed on the main window by its own module.
#pragma once

namespace vidorra {
class MainWindow;

void installCatalogueHandlers(MainWindow& w);  // list and detail pages
void installServiceHandlers(MainWindow& w);    // plug-in list and suggestion pages
void installMemberHandlers(MainWindow& w);     // member card and sign-in page

}  // namespace vidorra
