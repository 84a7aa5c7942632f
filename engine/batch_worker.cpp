#include "engine/batch_worker.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/text.h"
#include "engine/load_scratch.h"
#include "engine/naming.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

// What the workers share: where the walk over the input set stands, and
// the state that only the file whose turn it is may touch.
struct Shared {
  const Settings& s;
  const RunContext& start;
  const InputSet& inputs;
  Progress& progress;
  BatchCounts& counts;
  const BatchSetup& setup;
  const FileResultCallback& onResult;
  bool nameKnownEarly;

  std::mutex takeLock{};  // guards next and taken
  InputSet::const_iterator next{};
  int32_t taken = 0;

  std::mutex turnLock{};  // guards the values below
  std::condition_variable turn{};
  int32_t committed = 0;  // files settled, in input order
  int32_t counter = 1;
  int32_t runNumber = 0;
  int32_t converted = 0;
  std::string lastOutputPath{};
};

bool Exists(const std::string& path) { return FileSize(path) != kFileMissing; }

// Creates the entry's subfolder below the output folder, level by level.
bool MakeSubfolders(const std::string& outputFolder, const std::string& subfolder) {
  std::string path = outputFolder;
  for (const std::string& part : Split(subfolder, '/')) {
    if (part.empty()) continue;
    path += part + '/';
    if (!MakeFolder(path)) return false;
  }
  return true;
}

void Work(Shared& sh) {
  RunContext run = sh.start;
  run.pauseGate = &sh.progress.gate;
  // This worker's bitmap memory and input buffer, kept from file to file:
  // each file's image is released before the next one loads.
  LoadScratch scratch;
  for (;;) {
    int32_t index;
    {
      std::lock_guard<std::mutex> guard(sh.takeLock);
      if (sh.progress.running.load() != 1 || sh.next == sh.inputs.end()) return;
      run.inputPath = sh.next->first;
      run.subfolder = sh.next->second.subfolder;
      ++sh.next;
      index = ++sh.taken;
    }
    const auto began = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> guard(sh.progress.lock);
      if (index > sh.progress.currentIndex) {
        sh.progress.currentIndex = index;
        sh.progress.currentPath = run.inputPath;
      }
    }

    // Work that does not depend on the files before this one.
    bool skipped = false, loaded = false;
    FIBITMAP* dib = nullptr;
    FailReason reason = FailReason::None;
    if (sh.setup.skipExisting && sh.nameKnownEarly) skipped = Exists(OutputPath(sh.s, run));
    if (!skipped) loaded = LoadAndRunSteps(sh.s, run, dib, reason, &scratch);
    const auto worked = std::chrono::steady_clock::now() - began;

    // This file's turn: every file before it is settled.
    std::unique_lock<std::mutex> guard(sh.turnLock);
    sh.turn.wait(guard, [&] { return sh.committed == index - 1; });
    const auto turnBegan = std::chrono::steady_clock::now();
    run.counter = sh.setup.shard.count > 0 ? ShardCounter(sh.setup.shard, sh.start.counter, index) : sh.counter;
    run.runNumber = sh.runNumber;
    bool ok = false;
    // A file that fails before it is named shows the last name given, as
    // with one worker.
    run.outputPath = sh.lastOutputPath;
    if (skipped) {
      run.outputPath = OutputPath(sh.s, run);
    } else if (loaded) {
      if (sh.s.keepSubfolders == 1 && !run.subfolder.empty() && !sh.setup.dryRun &&
          !MakeSubfolders(run.outputFolder, run.subfolder)) {
        run.outputPath = OutputPath(sh.s, run);
        reason = FailReason::OutputFolder;
      } else if (sh.setup.skipExisting && Exists(OutputPath(sh.s, run))) {
        run.outputPath = OutputPath(sh.s, run);
        skipped = true;
      } else {
        ok = NameAndSave(sh.s, run, dib, reason, sh.setup.dryRun);
      }
    }
    if (dib != nullptr) FreeImage_Unload(dib);
    if (ok || skipped) {
      // A skipped file was saved by an earlier run: the names after it
      // stay those of that run.
      sh.runNumber = NewRunNumber();
      ++sh.counter;
    }
    if (ok) {
      ++sh.converted;
      if (!sh.setup.dryRun) SetOutputDate(sh.s, run);
    }
    sh.lastOutputPath = run.outputPath;
    FileResult result{index, run.inputPath, run.outputPath, ok, reason, skipped};
    result.named = skipped || loaded;
    result.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(worked + (std::chrono::steady_clock::now() - turnBegan))
            .count();
    if (sh.onResult) sh.onResult(result);
    (ok ? sh.counts.converted : skipped ? sh.counts.skipped : sh.counts.failed).fetch_add(1);
    sh.counts.done.fetch_add(1);
    sh.committed = index;
    guard.unlock();
    sh.turn.notify_all();
  }
}

void* WorkThread(void* shared) {
  Work(*static_cast<Shared*>(shared));
  return nullptr;
}

}  // namespace

bool NameKnownBeforeLoad(const Settings& s) {
  for (const char* token : {"%n%", "%rnd%", "%width%", "%height%", "%bpp%"})
    if (ContainsNoCase(s.filenameMask, token)) return false;
  return true;
}

void RunBatch(const Settings& s, RunContext& run, const InputSet& inputs, Progress& progress, BatchCounts& counts,
              const BatchSetup& setup, const FileResultCallback& onResult) {
  Shared sh{s, run, inputs, progress, counts, setup, onResult, NameKnownBeforeLoad(s)};
  sh.next = inputs.begin();
  sh.counter = run.counter;
  sh.runNumber = run.runNumber;
  sh.lastOutputPath = run.outputPath;

  // This thread is one of the workers. A thread that cannot be started
  // leaves fewer workers, never a failed run.
  const size_t wanted = std::min<size_t>(static_cast<size_t>(std::max(setup.jobs, 1)), inputs.size());
  std::vector<pthread_t> threads;
  for (size_t i = 1; i < wanted; ++i) {
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, WorkThread, &sh) != 0) break;
    threads.push_back(thread);
  }
  Work(sh);
  for (pthread_t thread : threads) ::pthread_join(thread, nullptr);

  run.counter = sh.counter;
  run.runNumber = sh.runNumber;
  run.outputPath = sh.lastOutputPath;
  std::lock_guard<std::mutex> guard(progress.lock);
  progress.convertedCount = sh.converted;
}

}  // namespace tarnwick
