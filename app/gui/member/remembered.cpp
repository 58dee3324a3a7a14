#include "app/gui/member/remembered.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "app/core/program_state.h"
#include "app/gui/member/member_page.h"
#include "app/gui/member/sign_in.h"
#include "app/gui/toolkit/ui.h"
#include "app/gui/window/main_window.h"
#include "app/member/credential_store.h"
#include "app/member/library_functions.h"
#include "web/config/ini.h"
#include "web/config/paths.h"
#include "web/config/settings.h"
#include "web/text/gbk.h"
#include "web/text/text_helpers.h"

namespace vidorra {
namespace {

std::string storePath() { return paths::storeFile(libs::programDirectory()); }

// A file the program does not take is named on stderr, once per run.
void reportRefused(const std::string& lineUtf8) {
  static std::mutex m;
  static std::set<std::string> reported;
  std::lock_guard lock(m);
  if (reported.insert(lineUtf8).second) std::fprintf(stderr, "vidorra: %s\n", lineUtf8.c_str());
}

int readFlag(const char* key) {
  const std::string& path = programState().settingsFilePath;
  std::string why;
  bool refused = false;
  const auto text = ini::readOwnFile(path, &why, &refused);
  if (refused) reportRefused(path + " is not used: " + why);
  const auto v = text ? ini::lookup(*text, "Data", key) : std::nullopt;
  return v ? leadingWholeNumber(*v) : 0;
}

// Tells the user, once per window, that what should be remembered was not.
void reportSaveFailure(MainWindow& w, const std::string& reasonUtf8) {
  {
    RememberedAccount& r = MemberPage::of(w).remembered();
    std::lock_guard lock(r.m);
    if (r.saveFailureShown) return;
    r.saveFailureShown = true;
  }
  ui::messageBox("无法保存登录信息："_gbk + gbkFromUtf8(reasonUtf8), ui::kOk, ui::kNoIcon, "错误"_gbk);
}

void writeFlag(MainWindow& w, const char* key, bool on) {
  const std::string& path = programState().settingsFilePath;
  std::string why;
  // The user's own data folder is made at the first save.
  if (!paths::makeFolderOf(path, &why)) {
    reportSaveFailure(w, why);
    return;
  }
  if (!ini::writeKey(path, "Data", key, on ? "1" : "0", &why)) reportSaveFailure(w, why);
}

// An installed program's user has a store of their own, copied from the
// shipped one the first time it is opened. False (after telling the user)
// when the copy cannot be made although the shipped store is there.
bool prepareOwnStore(MainWindow& w) {
  const std::string dir = libs::programDirectory();
  const std::string own = paths::storeFile(dir), shipped = paths::shippedStoreFile(dir);
  if (own == shipped || paths::fileExists(own) || !paths::fileExists(shipped)) return true;
  std::string why;
  if (CredentialStore::copyShipped(shipped, own, &why)) return true;
  reportSaveFailure(w, why);
  return false;
}

}  // namespace

void fixSettingsFilePath() { programState().settingsFilePath = paths::configureIniFile(libs::programDirectory()); }

bool startStartupRestoreTask(MainWindow& w) {
  return ui::startTask(w, [](MainWindow& win) { startupRestore(win); });
}

void startupRestore(MainWindow& w) {
  const int rememberFlag = readFlag("RememberPassword");
  const int automaticFlag = readFlag("AutomaticSignin");
  ui::setTicked(w.选择框_记住密码, rememberFlag == 1);
  loadStoredCredentials(w);
  if (automaticFlag != 1) {
    ui::setTicked(w.选择框_自动登录, false);
    return;
  }
  ui::setTicked(w.选择框_自动登录, true);
  RememberedAccount& r = MemberPage::of(w).remembered();
  bool loaded;
  {
    std::lock_guard lock(r.m);
    loaded = r.loaded;
  }
  if (!loaded) loadStoredCredentials(w);
  ui::startTask(w, [](MainWindow& win) { signInToggle(win); });
}

void loadStoredCredentials(MainWindow& w) {
  if (!prepareOwnStore(w)) return;
  const std::string path = storePath();
  if (!paths::fileExists(path)) {
    ui::messageBox("权限文件丢失<Data.dll>"_gbk, ui::kOk, ui::kNoIcon, "错误"_gbk);
    return;
  }
  std::string account, password;
  {
    RememberedAccount& r = MemberPage::of(w).remembered();
    std::lock_guard lock(r.m);
    if (!r.store.isOpen() && !r.store.open(path, settings().RecordStorePassword)) {
      if (r.store.refused()) reportRefused(r.store.lastError());
      return;
    }
    if (!r.store.readFirst(account, password)) return;
    r.loaded = true;
  }
  ui::setText(w.编辑框_帐号, account);
  ui::setText(w.编辑框_密码, password);
}

void saveCheckBoxes(MainWindow& w) {
  writeFlag(w, "RememberPassword", ui::ticked(w.选择框_记住密码));
  writeFlag(w, "AutomaticSignin", ui::ticked(w.选择框_自动登录));
}

void writeStoredCredentials(MainWindow& w, const std::string& account, const std::string& password) {
  if (!prepareOwnStore(w)) return;
  std::string why;
  {
    RememberedAccount& r = MemberPage::of(w).remembered();
    std::lock_guard lock(r.m);
    // A store that could not be opened at start is tried once more now; when
    // it still cannot be opened nothing changes.
    if (!r.store.isOpen() && !r.store.open(storePath(), settings().RecordStorePassword)) {
      why = r.store.lastError();
    } else if (!r.store.writeFirst(account, password)) {
      why = r.store.lastError();
    } else {
      return;
    }
  }
  reportSaveFailure(w, why);
}

void rememberBoxClicked(MainWindow& w) {
  if (!ui::ticked(w.选择框_记住密码) && ui::ticked(w.选择框_自动登录)) {
    ui::setTicked(w.选择框_记住密码, false);
    ui::setTicked(w.选择框_自动登录, false);
  }
  saveCheckBoxes(w);
}

void automaticBoxClicked(MainWindow& w) {
  if (ui::ticked(w.选择框_自动登录)) ui::setTicked(w.选择框_记住密码, true);
  saveCheckBoxes(w);
}

}  // namespace vidorra
