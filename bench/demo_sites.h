// Figures taken in the window against the demo sites.
#pragma once

#include <cstdio>

#include "tests/support/demo_process.h"
#include "web/config/settings.h"

namespace vidorra::bench {

// Points the program's settings at the started demo sites; false, with the
// reason on stderr under the measuring program's name, when they did not
// start.
inline bool useDemoSites(const test::DemoSites& sites, const char* program) {
  if (!sites.running()) {
    std::fprintf(stderr, "%s: %s\n", program, sites.error.c_str());
    return false;
  }
  setSettings(sites.settings);
  return true;
}

}  // namespace vidorra::bench
