// A private program folder for one window test: the built libraries linked
// in beside a fresh credential store and the portable marker (so configure.ini
// and the store are read and written there), made the program directory the
// member code loads its libraries from.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/gui/member/remembered.h"
#include "app/gui/shell/make_main_window.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/member/credential_store.h"
#include "app/member/library_functions.h"
#include "web/config/settings.h"

namespace vidorra::test {

// A new, empty folder name under the temporary folder for this process.
inline std::filesystem::path freshProgramFolderName(const std::string& prefix) {
  static int counter = 0;
  return std::filesystem::temp_directory_path() /
         (prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
}

// Makes `dir` the program folder (replacing what it held). False, with the
// program directory left as it was, when the store cannot be made.
inline bool makeProgramFolder(const std::filesystem::path& dir, const std::string& programDir) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "portable");  // everything beside the program
  for (const char* lib : {"Ostrel.so", "purview.so", "libvidorra_net.so"})
    fs::create_symlink(fs::path(programDir) / lib, dir / lib);
  if (!CredentialStore::create((dir / "Data.dll").string(), settings().RecordStorePassword)) return false;
  libs::setProgramDirectory(dir.string());
  return true;
}

// Tests of the main window running from a private program folder.
class WindowInProgramFolder : public ::testing::Test {
 protected:
  // Makes a fresh program folder named after `prefix` and shows a new
  // window, made as the program makes it (its member page remembers
  // nothing of an earlier test's).
  void openWindow(const std::string& prefix) {
    dir = freshProgramFolderName(prefix);
    ASSERT_TRUE(makeProgramFolder(dir, VIDORRA_PROGRAM_DIR));
    w = makeMainWindow();
    w->show();
  }
  // Closes the window once its background tasks have ended, then removes
  // the folder.
  void TearDown() override {
    ui::waitForTasks();
    w.reset();
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  std::unique_ptr<MainWindow> w;
};

}  // namespace vidorra::test
