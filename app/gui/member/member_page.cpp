#include "app/gui/member/member_page.h"

#include <cstdio>
#include <cstdlib>

#include "app/gui/member/member_handlers.h"
#include "app/gui/member/remembered.h"
#include "app/gui/window/main_window.h"

namespace vidorra {

MemberPage& MemberPage::of(MainWindow& w) {
  MemberPage* page = w.page<MemberPage>();
  if (!page) {
    // Only a window made without makeMainWindow lacks it: a fault of the
    // program, not of its input.
    std::fputs("vidorra: the main window has no member page\n", stderr);
    std::abort();
  }
  return *page;
}

void MemberPage::install(MainWindow& w) { installMemberHandlers(w); }

void MemberPage::startAfterConfiguration(MainWindow& w) { startStartupRestoreTask(w); }

}  // namespace vidorra
