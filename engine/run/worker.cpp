#include "engine/run/worker.h"

#include "engine/run/batch_worker.h"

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
  // The batch engine with one worker: one loop keeps every file's books.
  // What the streamed path covers never maps a whole bitmap.
  BatchCounts counts;
  BatchSetup oneJob;
  RunBatch(s, run, inputs, progress, counts, oneJob, onResult);
  return 0;
}

}  // namespace tarnwick
