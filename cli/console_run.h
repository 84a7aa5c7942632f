// The console face after the parameter loop: report an error, or check the
// settings, list them on request, convert the one input file and report.
#pragma once

#include "cli/options.h"

namespace tarnwick {

// Returns false when the window face is to start; true when the console
// face handled the run (the caller then ends the process). exitCode, when
// given, receives the exit status: 0 unless a batch option asks for the
// outcome (then 0 done, 1 failed or stopped, 2 parameter or setting error).
bool ReportOrRun(const CommandLine& cl, Settings& s, RunContext& run, WorkingState& state, int* exitCode = nullptr);

// The most workers a batch may ask for.
inline constexpr int kMaxJobs = 256;

// Checks, lists and converts; returns the outcome as an exit status (see
// ReportOrRun). Exposed for tests.
int ConsoleRun(bool quiet, Settings& s, RunContext& run, WorkingState& state, const BatchOptions& batch = {});

}  // namespace tarnwick
