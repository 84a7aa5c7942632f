#include "cli/batch_run.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/batch_report.h"
#include "cli/progress_line.h"
#include "cli/run_lines.h"
#include "cli/signals.h"
#include "core/messages.h"
#include "core/text.h"
#include "engine/input_set.h"
#include "engine/run/batch_worker.h"
#include "engine/run/input_walk.h"
#include "engine/run/shard.h"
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
    root_ = PlainFolder(folder_);
  }
  if (!batch.inputRoot.empty()) {
    root_ = PlainFolder(StartsWith(batch.inputRoot, "/") ? batch.inputRoot : currentFolder + batch.inputRoot);
    if (!IsFolder(root_)) return "Invalid input root";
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

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char code[8];
          std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out;
}

int ImportAndConvertBatch(bool quiet, const Settings& s, RunContext& run, const WorkingState& state,
                          const BatchOptions& batch, const BatchInputs& inputs) {
  const bool debug = run.runMode == "DEBUG";
  // A report on standard output takes the place of every status line.
  const bool lines = batch.report != "-";
  const std::string current = CurrentFolder();
  BatchReport report;
  if (!batch.report.empty() && !report.Open(batch.report, current)) {
    PrintLine("Error: Invalid report file");
    return kStatusSettingError;
  }
  PrintImporting(quiet);
  InputSet& set = GlobalInputSet();
  set.clear();
  // The folder is the source folder: its subfolders are kept below the
  // output folder ("Keep Subfolders").
  run.sourceFolder = inputs.folder();
  if (!state.commandLineInput.empty()) {
    const std::string& input = state.commandLineInput;
    AddBatchInput(StartsWith(input, "/") ? input : current + input, run.sourceFolder, set);
  }
  // Collecting stops at once on a stop request; the folders the walk cannot
  // read fail as files do.
  std::vector<std::string> unreadable;
  if (!inputs.folder().empty() &&
      WalkInputFolder(inputs.folder(), batch.recursive, set, &unreadable, StopRequested) < 0) {
    PrintLine("Error: Invalid input folder");
    return kStatusSettingError;
  }
  if (lines)
    for (const std::string& folder : unreadable)
      PrintLine("Failed: " + EscapeControls(folder) + ": " + ReasonText(FailReason::Unreadable));
  if (inputs.list() != nullptr && ReadInputList(inputs.list(), current, inputs.listRoot(), set,
                                                batch.nullSeparated ? '\0' : '\n', StopRequested) < 0) {
    PrintLine("Error: " + std::string(kListLineTooLong));
    return kStatusSettingError;
  }
  const bool wholeEmpty = set.empty();
  Shard shard;
  if (ParseShard(batch.shard, shard)) KeepShard(shard, set);  // checked before the run
  const int32_t total = static_cast<int32_t>(set.size());
  const bool collected = !StopRequested();
  if (total == 0 && collected) {
    const bool reported = report.Finish(true);
    // A share of a batch may be empty (more shares than files): its part
    // is done.
    if (!wholeEmpty) {
      if (!quiet) PrintLine(Format(Lookup("Msg", "Import complete"), "0"));
      return reported && unreadable.empty() ? kStatusDone : kStatusFailed;
    }
    if (lines) PrintImported(quiet, 0);
    return kStatusFailed;
  }
  if (collected) PrintImported(quiet, total);

  if (!quiet && collected) PrintLine(Lookup("General", "Converting"));
  ProgressLine line(!quiet && collected);
  const auto onResult = [&](const FileResult& r) {
    report.Add(r, batch.dryRun);
    if (!lines) return;
    const std::string input = EscapeControls(r.inputPath);
    if (debug) {
      line.Print("Processing: " + input);
      line.Print("Saving As: " + EscapeControls(r.outputPath));
      line.Print(r.ok ? "OK" : r.skipped ? "Skipped" : "Not OK");
    }
    if (!r.ok && !r.skipped) line.Print("Failed: " + input + ": " + ReasonText(r.reason));
    if (r.ok && r.damaged) line.Print("Damaged: " + input);
    if (batch.dryRun && (r.ok || r.skipped))
      line.Print((r.ok ? "Would write: " : "Would skip: ") + EscapeControls(r.outputPath));
  };

  Progress progress;
  progress.Start();
  BatchCounts counts;
  BatchSetup setup;
  setup.jobs = JobCount(batch);
  setup.skipExisting = batch.skipExisting;
  setup.shard = shard;
  setup.dryRun = batch.dryRun;

  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = !collected;  // stopped while collecting: nothing is converted
  const auto convert = [&] {
    RunGuarded([&] { RunBatch(s, run, set, progress, counts, setup, onResult); });
    std::lock_guard<std::mutex> guard(doneLock);
    done = true;
    doneSignal.notify_all();
  };
  // Without a thread to spare (no memory, a thread limit) the batch runs on
  // this one, unwatched, rather than aborting.
  std::thread worker;
  if (collected && !StartThread(worker, convert)) convert();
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
  const bool reported = report.Finish(finished);
  const int status =
      finished && reported && counts.failed.load() == 0 && unreadable.empty() ? kStatusDone : kStatusFailed;
  // Stopped by a signal: the summary stands, and the process ends by that
  // signal, so that the shell sees it.
  const auto end = [&](int result) {
    if (stopped) EndByStopSignal();
    return result;
  };
  if (!lines) return end(status);
  if (!reported) PrintLine("Failed: " + report.path() + ": report cannot be written");
  if (batch.dryRun) {
    // Nothing was written: say what would have been.
    if (!finished) PrintLine(Lookup("Msg", "Conversion is not complete"));
    if (!quiet) {
      PrintLine("Dry run, files to write: " + std::to_string(converted) + " of " + std::to_string(total));
      if (skipped > 0) PrintLine("Skipped: " + std::to_string(skipped));
    }
    return end(status);
  }
  const bool counted = converted + skipped > 0 || stopped;
  PrintSummary(quiet, finished && converted + skipped > 0, counted, converted, total);
  if (!quiet && counted && skipped > 0) PrintLine("Skipped: " + std::to_string(skipped));
  return end(status);
}

}  // namespace tarnwick
