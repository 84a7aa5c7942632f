// Many files at once: workers load and run the steps of different files in
// parallel, and name and save them one after the other in input order. The
// names ("%n%", "%rnd%") and the files are then those of one worker alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/run/shard.h"
#include "engine/run/worker.h"

namespace tarnwick {

struct BatchSetup {
  int jobs = 1;  // workers; at most one decoded image each
  // A file whose output exists already is counted as skipped, not redone.
  bool skipExisting = false;
  // This run's share of a batch spread over many runs: "%n%" is then each
  // file's place in the whole batch.
  Shard shard{};
  bool dryRun = false;  // everything but the writing
};

// Live counts for a watcher; each file is counted once, when it is settled.
struct BatchCounts {
  std::atomic<int32_t> done{0};
  std::atomic<int32_t> converted{0};
  std::atomic<int32_t> failed{0};
  std::atomic<int32_t> skipped{0};
};

// Converts the input set. A stop request (the running flag cleared) lets
// the files already begun finish and begins no other; while the pause
// gate is shut no file begins. onResult hears of every file in input
// order, one call at a time. Leaves in run the counter, the run number and
// the last output path, and in progress the converted count.
void RunBatch(const Settings& s, RunContext& run, const InputSet& inputs, Progress& progress, BatchCounts& counts,
              const BatchSetup& setup, const FileResultCallback& onResult);

// True when the mask names every file the same whatever came before it and
// whatever the image turned into, so that an existing output can be found
// before the input is loaded.
bool NameKnownBeforeLoad(const Settings& s);

// True when the mask gives a file another name in each run ("%rnd%", a date
// or time token): then no later run can find the outputs of an earlier one.
bool NameDiffersEachRun(const Settings& s);

}  // namespace tarnwick
