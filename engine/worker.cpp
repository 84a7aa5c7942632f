/*
 * Runs each input through ConvertOne while other code steers the run through a shared Progress.
 * Start resets it and sets running to 1, and RequestStop sets it to 0. WorkerMain checks it before
 * each file, after the pause gate. Index, path and converted count change only under the Progress
 * lock.
 */
#include "engine/worker.h"

#include "engine/naming.h"
#include "engine/pipeline.h"

namespace tarnwick {

void Progress::Start() {
  std::lock_guard<std::mutex> guard(lock);
  currentIndex = 0;
  currentPath.clear();
  convertedCount = 0;
  running.store(1);
}

void Progress::RequestStop() {
  std::lock_guard<std::mutex> guard(lock);
  running.store(0);
}

int WorkerMain(const Settings& s, RunContext& run, const InputSet& inputs, Progress& progress,
               const FileResultCallback& onResult) {
  int32_t index = 0, converted = 0;
  run.pauseGate = &progress.gate;
  for (auto it = inputs.begin(); it != inputs.end(); ++it) {
    progress.gate.WaitWhilePaused();
    if (progress.running.load() != 1) break;
    run.inputPath = it->first;
    run.subfolder = it->second.subfolder;
    {
      std::lock_guard<std::mutex> guard(progress.lock);
      progress.currentIndex = ++index;
      progress.currentPath = run.inputPath;
    }
    FailReason reason;
    const bool ok = ConvertOne(s, run, reason);
    if (onResult) onResult(FileResult{index, run.inputPath, run.outputPath, ok, reason});
    // A failed file leaves the run number and counter unchanged for the next file.
    if (!ok) continue;
    run.runNumber = NewRunNumber();
    ++run.counter;
    ++converted;
    SetOutputDate(s, run);
  }
  run.pauseGate = nullptr;
  std::lock_guard<std::mutex> guard(progress.lock);
  progress.convertedCount = converted;
  return 0;
}

}  // namespace tarnwick
