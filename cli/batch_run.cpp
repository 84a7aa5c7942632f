#include "cli/batch_run.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/progress_line.h"
#include "cli/run_lines.h"
#include "cli/signals.h"
#include "core/messages.h"
#include "core/text.h"
#include "engine/batch_worker.h"
#include "engine/input_set.h"
#include "engine/input_walk.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/thread.h"

namespace tarnwick {

BatchInputs::~BatchInputs() {
  if (ownsList_ && list_ != nullptr) std::fclose(list_);
}

const char* BatchInputs::Open(const BatchOptions& batch, const std::string& currentFolder) {
  if (!batch.inputFolder.empty()) {
    folder_ = StartsWith(batch.inputFolder, "/") ? batch.inputFolder : currentFolder + batch.inputFolder;
    if (!EndsWith(folder_, "/")) folder_ += '/';
    if (!IsFolder(folder_)) return "Invalid input folder";
  }
  if (!batch.inputList.empty()) {
    if (batch.inputList == "-") {
      list_ = stdin;
    } else {
      const std::string path = StartsWith(batch.inputList, "/") ? batch.inputList : currentFolder + batch.inputList;
      // A folder opens for reading too, but is no list.
      if (FileSize(path) < 0 || (list_ = std::fopen(path.c_str(), "re")) == nullptr) return "Invalid input list";
      ownsList_ = true;
    }
  }
  return nullptr;
}

int ImportAndConvertBatch(bool quiet, const Settings& s, RunContext& run, const WorkingState& state,
                          const BatchOptions& batch, const BatchInputs& inputs) {
  const bool debug = run.runMode == "DEBUG";
  PrintImporting(quiet);
  InputSet& set = GlobalInputSet();
  set.clear();
  // The folder is the source folder: its subfolders are kept below the
  // output folder ("Keep Subfolders").
  run.sourceFolder = inputs.folder();
  const std::string current = CurrentFolder();
  if (!state.commandLineInput.empty()) {
    const std::string& input = state.commandLineInput;
    AddBatchInput(StartsWith(input, "/") ? input : current + input, run.sourceFolder, set);
  }
  if (!inputs.folder().empty() && WalkInputFolder(inputs.folder(), batch.recursive, set) < 0) {
    PrintLine("Error: Invalid input folder");
    return kStatusSettingError;
  }
  if (inputs.list() != nullptr) ReadInputList(inputs.list(), current, run.sourceFolder, set);
  const int32_t total = static_cast<int32_t>(set.size());
  if (!PrintImported(quiet, total)) return kStatusFailed;

  if (!quiet) PrintLine(Lookup("General", "Converting"));
  ProgressLine line(!quiet);
  const auto onResult = [&](const FileResult& r) {
    if (debug) {
      line.Print("Processing: " + r.inputPath);
      line.Print("Saving As: " + r.outputPath);
      line.Print(r.ok ? "OK" : r.skipped ? "Skipped" : "Not OK");
    }
    if (!r.ok && !r.skipped) line.Print("Failed: " + r.inputPath + ": " + ReasonText(r.reason));
  };

  Progress progress;
  progress.Start();
  BatchCounts counts;
  BatchSetup setup;
  setup.jobs = JobCount(batch);
  setup.skipExisting = batch.skipExisting;

  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;
  const auto convert = [&] {
    RunGuarded([&] { RunBatch(s, run, set, progress, counts, setup, onResult); });
    std::lock_guard<std::mutex> guard(doneLock);
    done = true;
    doneSignal.notify_all();
  };
  // Without a thread to spare (no memory, a thread limit) the batch runs on
  // this one, unwatched, rather than aborting.
  std::thread worker;
  if (!StartThread(worker, convert)) convert();
  // This thread watches: it turns a signal into a stop request and keeps
  // the progress line fresh.
  bool stopped = false;
  line.Update(0, total, 0);
  for (;;) {
    std::unique_lock<std::mutex> guard(doneLock);
    if (doneSignal.wait_for(guard, std::chrono::milliseconds(100), [&] { return done; })) break;
    guard.unlock();
    if (StopRequested() && !stopped) {
      progress.RequestStop();
      stopped = true;
    }
    line.Update(counts.done.load(), total, counts.failed.load());
  }
  if (worker.joinable()) worker.join();
  line.Clear();
  stopped = stopped || StopRequested();

  const int32_t converted = counts.converted.load();
  const int32_t skipped = counts.skipped.load();
  const bool finished = !stopped && counts.done.load() == total;
  const bool counted = converted + skipped > 0 || stopped;
  PrintSummary(quiet, finished && converted + skipped > 0, counted, converted, total);
  if (!quiet && counted && skipped > 0) PrintLine("Skipped: " + std::to_string(skipped));
  return finished && counts.failed.load() == 0 ? kStatusDone : kStatusFailed;
}

}  // namespace tarnwick
