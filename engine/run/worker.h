// The worker thread that runs the pipeline over the input set while the
// caller watches the shared progress values.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/settings.h"
#include "engine/input_set.h"
#include "engine/run/pause_gate.h"
#include "engine/run/pipeline.h"
#include "engine/run_context.h"

namespace tarnwick {

struct Progress {
  std::mutex lock;  // guards the three values below
  int32_t currentIndex = 0;
  std::string currentPath;
  int32_t convertedCount = 0;
  // 1 while the run may go on; the worker reads it once per file.
  std::atomic<int8_t> running{0};
  PauseGate gate;

  // Sets the values for a new run and the running flag.
  void Start();
  // Asks the worker to stop after the file in progress.
  void RequestStop();
};

// What became of one input file, handed to the caller that prints it: the
// worker itself prints nothing.
struct FileResult {
  int32_t index;  // 1-based, in input order
  const std::string& inputPath;
  const std::string& outputPath;  // the run's output path after the file
  bool ok;                        // saved
  FailReason reason;              // why not, when neither ok nor skipped
  bool skipped = false;           // its output existed already (batch runs)
  // Saved, but the codec completed the input with grey where its data was
  // cut short or corrupt (batch runs).
  bool damaged = false;
  bool named = false;        // outputPath is this file's own name (batch runs)
  int64_t milliseconds = 0;  // time spent on this file, waits for its turn aside
};
using FileResultCallback = std::function<void(const FileResult&)>;

// Converts every entry of the input set; returns 0. onResult, when set,
// hears of each file after its conversion. This is RunBatch with one job
// and nothing skipped: the one-file run and the window share its loop.
int WorkerMain(const Settings& s, RunContext& run, const InputSet& inputs, Progress& progress,
               const FileResultCallback& onResult = {});

}  // namespace tarnwick
