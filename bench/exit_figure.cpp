// exit_ms: from the close of the window to the end of the process, while a
// load (the announcement) and a background task (the automatic sign-in)
// wait on servers that never answer. Median of several runs of the whole
// program, printed as "exit_ms VALUE ms".
//   exit_figure <program directory> [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/stalled_program.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM_DIR [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    vidorra::test::StalledProgram program(argv[1]);
    if (!program.startAndWait(std::chrono::seconds(60))) {
      std::fprintf(stderr, "exit_figure: the program did not reach its waits\n");
      return 1;
    }
    const auto took = program.closeAndTime(std::chrono::seconds(90));
    if (!took) {
      std::fprintf(stderr, "exit_figure: the program did not end within 90 s of the close\n");
      return 1;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(*took).count());
  }
  std::sort(samples.begin(), samples.end());
  std::printf("exit_ms %.1f ms\n", samples[samples.size() / 2]);
  return 0;
}
