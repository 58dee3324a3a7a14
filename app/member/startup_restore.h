// The start-up task that restores the remembered account and, when asked
// for, signs in automatically.
#pragma once

namespace vidorra {
class MainWindow;

// Starts the restore task (a background task with no argument).
void startStartupRestoreTask(MainWindow& w);

}  // namespace vidorra
