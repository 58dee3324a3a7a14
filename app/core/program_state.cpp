/*
 * One process-wide state; releasing swaps in an empty one to free memory.
 */
#include "app/core/program_state.h"

namespace vidorra {

ProgramState& programState() {
  static ProgramState state;
  return state;
}

void releaseProgramState() {
  ProgramState empty;
  std::swap(programState(), empty);
}

}  // namespace vidorra
