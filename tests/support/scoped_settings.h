// A test's own settings for as long as the guard lives: what was in force
// before comes back when it goes, also when a failed assertion leaves the
// test early.
#pragma once

#include "web/config/settings.h"

namespace vidorra::test {

class ScopedSettings {
 public:
  // Keeps the settings in force, to be put back; change them with set().
  ScopedSettings() : before_(settings()) {}
  // Puts `s` in force until the guard goes.
  explicit ScopedSettings(const Settings& s) : ScopedSettings() { setSettings(s); }
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;
  ~ScopedSettings() { setSettings(before_); }

  void set(const Settings& s) { setSettings(s); }

 private:
  Settings before_;
};

}  // namespace vidorra::test
