// `bench/run --quick` sets VIDORRA_BENCH_QUICK: the measuring programs then
// take few rounds, enough to prove they still work, not to give figures.
#pragma once

#include <cstdlib>

namespace vidorra::bench {

inline bool quickRun() {
  const char* q = std::getenv("VIDORRA_BENCH_QUICK");
  return q && *q && *q != '0';
}

// `full` normally, `quick` in a quick run.
inline int rounds(int full, int quick) { return quickRun() ? quick : full; }

}  // namespace vidorra::bench
