/*
 * Defines startStartupRestoreTask with an empty body, so calling it starts nothing.
 */
#include "member/startup_restore.h"

namespace vidorra {

void startStartupRestoreTask(MainWindow&) {}

}  // namespace vidorra
