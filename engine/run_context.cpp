#include "engine/run_context.h"

#include "core/formats.h"
#include "engine/input_set.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tarnwick {

RunContext& GlobalRunContext() {
  static RunContext run;
  return run;
}

WorkingState& GlobalWorkingState() {
  static WorkingState state;
  return state;
}

int32_t NewRunNumber() { return RandomBetween(1, 99999); }

void ResetWorkingState() {
  WorkingState& state = GlobalWorkingState();
  state.programFolder = ProgramFolder();
  state.commandLineInput.clear();
  GlobalInputSet().clear();
  RunContext& run = GlobalRunContext();
  // The run mode belongs to the whole process ("-d", "-T"), not to one job.
  const std::string runMode = run.runMode;
  run = RunContext{};
  run.runMode = runMode;
  run.runNumber = NewRunNumber();
  run.counter = 1;
  RebuildAcceptedInputs();
}

}  // namespace tarnwick
