// Remembered credentials and automatic sign-in: the two check boxes live in
// configure.ini (section "Data"), the account and password in the
// credential store Data.dll; both beside the program when it is portable,
// else in the user's own data folder (config/paths.h), where the store is
// first copied from the shipped one.
#pragma once

#include <string>

namespace vidorra {
class MainWindow;

// Fixes the settings file path (configure.ini, config/paths.h).
// Called once before the window opens.
void fixSettingsFilePath();

// Start-up restore, run on its own task after the window is created:
// restores the check boxes and the stored account, and starts the
// automatic sign-in when it is on. False when the task could not start.
// The store and what was read from it are the window's own (member_page.h).
bool startStartupRestoreTask(MainWindow& w);
void startupRestore(MainWindow& w);

// Loads the stored account and password into the edit boxes.
void loadStoredCredentials(MainWindow& w);
// Saves both check boxes to configure.ini.
void saveCheckBoxes(MainWindow& w);
// Overwrites the stored account and password.
void writeStoredCredentials(MainWindow& w, const std::string& account, const std::string& password);

// Check-box handlers; they keep "automatic" implying "remember".
void rememberBoxClicked(MainWindow& w);
void automaticBoxClicked(MainWindow& w);

}  // namespace vidorra
