// The member card and the sign-in page as one page of the main window. It
// installs their handlers, starts the start-up restore after the
// configuration fetch, and keeps the member's state while the window
// lives: which sign-in is current and the remembered account's store.
#pragma once

#include <atomic>
#include <mutex>

#include "app/gui/window/window_page.h"
#include "app/member/credential_store.h"

namespace vidorra {

// The remembered account as this window has it: the credential store once
// opened, whether an account was read from it, and whether the user has
// been told that something could not be saved (once per window).
struct RememberedAccount {
  std::mutex m;
  CredentialStore store;
  bool loaded = false;
  bool saveFailureShown = false;
};

class MemberPage : public WindowPage {
 public:
  // The page of a window made by makeMainWindow (which always has one).
  static MemberPage& of(MainWindow& w);

  void install(MainWindow& w) override;
  // The start-up restore task (remembered.h).
  void startAfterConfiguration(MainWindow& w) override;

  // Changes at every sign-in and every sign-out: a member-info task writes
  // into the window only while the sign-in it was started for is current.
  std::atomic<unsigned>& signInGeneration() { return signInGeneration_; }
  RememberedAccount& remembered() { return remembered_; }

 private:
  std::atomic<unsigned> signInGeneration_{0};
  RememberedAccount remembered_;
};

}  // namespace vidorra
