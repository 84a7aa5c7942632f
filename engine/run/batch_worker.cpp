#include "engine/run/batch_worker.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/text.h"
#include "engine/codec/decode_warnings.h"
#include "engine/codec/load_scratch.h"
#include "engine/naming.h"
#include "engine/ops/rescale.h"
#include "engine/run/streamed.h"
#include "platform/files.h"
#include "platform/thread.h"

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
  bool stepsInTurn;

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
  WrittenNames written{};  // no file of the run replaces another's output
};

// A text watermark holding "%n%" or "%rnd%" shows values that only the
// files saved before can tell.
bool StepsCountSavedFiles(const Settings& s) {
  return s.doWatermark == 1 && (ContainsNoCase(s.text, "%n%") || ContainsNoCase(s.text, "%rnd%"));
}

bool Exists(const std::string& path) { return FileSize(path) != kFileMissing; }

// A file taken from the input set: its place in input order.
struct Taken {
  int32_t index = 0;
  InputSet::const_iterator entry{};
};

bool Take(Shared& sh, Taken& taken) {
  // A paused run begins no file: the answer to the stop question may end it.
  sh.progress.gate.WaitWhilePaused();
  std::lock_guard<std::mutex> guard(sh.takeLock);
  if (sh.progress.running.load() != 1 || sh.next == sh.inputs.end()) return false;
  taken.entry = sh.next++;
  taken.index = ++sh.taken;
  return true;
}

// Counts a file whose turn it is and lets the next one go: called with the
// turn lock held, allocates nothing.
void Settle(Shared& sh, int32_t index, bool ok, bool skipped) {
  (ok ? sh.counts.converted : skipped ? sh.counts.skipped : sh.counts.failed).fetch_add(1);
  sh.counts.done.fetch_add(1);
  sh.committed = index;
}

// Tells the caller of a settled file. Its printing may run out of memory:
// then the line is lost, the file's count is not.
void Report(Shared& sh, const FileResult& result) {
  if (sh.onResult) RunGuarded([&] { sh.onResult(result); });
}

// The rows of a prepared file go into a temporary file ahead of its turn,
// in the folder its output will lie in. Its name is the output's but for
// what only the turn decides ("%n%", "%rnd%", the clock): the counter is
// taken here as the file gets it when every file before it converts. False
// when the file is left to its turn: its name fails a check, its folder is
// not there yet (the turn makes it), or under --skip-existing its output
// exists.
bool WriteAhead(Shared& sh, RunContext& run, StreamedConversion& streamed, int32_t index) {
  run.counter =
      sh.setup.shard.count > 0 ? ShardCounter(sh.setup.shard, sh.start.counter, index) : sh.start.counter + (index - 1);
  FailReason reason = FailReason::None;
  if (!NameOutput(sh.s, run, reason)) return false;
  if (sh.setup.skipExisting && Exists(run.outputPath)) return false;
  return streamed.WriteAhead(run, run.outputPath);
}

// One file, from its load to its result. On return the file is settled;
// when an exception (out of memory) leaves it early, settled says whether
// it was, and dib holds what is still to be released.
void ConvertFile(Shared& sh, RunContext& run, LoadScratch& scratch, const Taken& taken, FIBITMAP*& dib, bool& settled) {
  const int32_t index = taken.index;
  run.inputPath = taken.entry->first;
  run.subfolder = taken.entry->second.subfolder;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  Clock::duration waited{};  // for the turn: no time of this file's own
  {
    std::lock_guard<std::mutex> guard(sh.progress.lock);
    if (index > sh.progress.currentIndex) {
      sh.progress.currentIndex = index;
      sh.progress.currentPath = run.inputPath;
    }
  }

  // This file's turn: every file before it is settled. The steps take it
  // first when a text they draw counts the files saved before.
  std::unique_lock<std::mutex> guard(sh.turnLock, std::defer_lock);
  const auto takeTurn = [&] {
    const Clock::time_point asked = Clock::now();
    guard.lock();
    sh.turn.wait(guard, [&] { return sh.committed == index - 1; });
    waited = Clock::now() - asked;
    // A shard names a file by its place in the whole set.
    run.counter = sh.setup.shard.count > 0 ? ShardCounter(sh.setup.shard, sh.start.counter, index) : sh.counter;
    run.runNumber = sh.runNumber;
  };
  if (sh.stepsInTurn) takeTurn();

  // Work that does not depend on the files before this one.
  bool skipped = false, loaded = false, damaged = false;
  FailReason reason = FailReason::None;
  if (sh.setup.skipExisting && sh.nameKnownEarly) skipped = Exists(OutputPath(sh.s, run));
  // Steps that work on rows stream the file, ahead of its turn where its
  // folder is known, and no whole bitmap is made. A dry run writes nothing
  // to stream into, and steps that count the saved files wait for the turn.
  StreamedConversion streamed;
  const bool streaming = !skipped && !sh.setup.dryRun && !sh.stepsInTurn && streamed.Prepare(sh.s, run);
  bool ahead = false;
  if (streaming) {
    BeginDecodeWarnings();
    ahead = WriteAhead(sh, run, streamed, index);
    loaded = ahead && !streamed.DecodeFailed();
    if (ahead && !loaded) reason = FailReason::NotJpeg;
    damaged = loaded && DecodeWarned();
  } else if (!skipped) {
    BeginDecodeWarnings();
    loaded = LoadAndRunSteps(sh.s, run, dib, reason, &scratch);
    damaged = loaded && DecodeWarned();
  }

  if (!sh.stepsInTurn) takeTurn();
  bool ok = false;
  // A file that fails before it is named shows the last name given, as
  // with one worker.
  run.outputPath = sh.lastOutputPath;
  // The folder, the existing output and the run's own names are checked
  // before any save.
  const auto save = [&](const auto& write) {
    if (sh.s.keepSubfolders == 1 && !run.subfolder.empty() && !sh.setup.dryRun &&
        !MakeFoldersBeneath(run.outputFolder, run.subfolder)) {
      reason = errno == EXDEV || errno == ELOOP ? FailReason::LeavesFolder : FailReason::OutputFolder;
      run.outputPath = OutputPath(sh.s, run);
    } else if (sh.setup.skipExisting && Exists(OutputPath(sh.s, run))) {
      run.outputPath = OutputPath(sh.s, run);
      skipped = true;
    } else if (sh.written.Has(run.outputPath = UnwrittenOutputPath(sh.s, run, sh.written))) {
      reason = FailReason::NameWritten;
    } else {
      // Under --skip-existing another run may commit the name meanwhile:
      // its file is kept, and counts as this one's when the bytes agree.
      NoReplaceCommits keep(sh.setup.skipExisting);
      ClearFileError();
      ok = write();
      skipped = reason == FailReason::NameTaken && LastCommitFoundSameBytes();
      if (skipped) reason = FailReason::None;
      if (ok) sh.written.Add(run.outputPath);
    }
  };
  bool streamedNamed = false;
  // The rows in the turn, into a file of the output's name.
  const auto streamNow = [&] {
    BeginDecodeWarnings();
    const bool written = streamed.Write(sh.s, run, reason);
    damaged = written && DecodeWarned();
    return written;
  };
  if (skipped) {
    run.outputPath = OutputPath(sh.s, run);
  } else if (ahead && loaded) {
    save([&] {
      reason = FailReason::None;
      if (!NameOutput(sh.s, run, reason)) return false;
      if (streamed.CommitAhead(run.outputPath, reason) || reason != FailReason::None) return reason == FailReason::None;
      // Its name lies in another folder than the one guessed ahead: the
      // rows once more.
      if (streamed.Prepare(sh.s, run)) return streamNow();
      reason = FailReason::StepFailed;
      return false;
    });
  } else if (loaded) {
    save([&] { return NameAndSave(sh.s, run, dib, reason, sh.setup.dryRun); });
  } else if (streaming ? !ahead : reason == FailReason::TooLarge && streamed.Prepare(sh.s, run)) {
    // Not written ahead, or too large for a whole bitmap while its steps
    // work on rows: streamed into the file in its turn (a dry run names it).
    streamedNamed = true;
    // A write begins once a pause for the stop question is over.
    if (run.pauseGate != nullptr) run.pauseGate->WaitWhilePaused();
    save([&] {
      reason = FailReason::None;
      return sh.setup.dryRun ? NameOutput(sh.s, run, reason) : streamNow();
    });
  }
  if (dib != nullptr) FreeImage_Unload(dib);
  dib = nullptr;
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
  Settle(sh, index, ok, skipped);
  settled = true;
  FileResult result{index, run.inputPath, run.outputPath, ok, reason, skipped};
  result.damaged = ok && damaged;
  // A streamed file that fails to decode is named as a failed load is.
  result.named = skipped || loaded || (streamedNamed && reason != FailReason::NotJpeg);
  result.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began - waited).count();
  Report(sh, result);
  guard.unlock();
  sh.turn.notify_all();
}

// A file that an exception left unsettled fails, in its turn, so that the
// files after it are not kept waiting.
void SettleFault(Shared& sh, const Taken& taken) {
  std::unique_lock<std::mutex> guard(sh.turnLock);
  sh.turn.wait(guard, [&] { return sh.committed == taken.index - 1; });
  Settle(sh, taken.index, false, false);
  Report(sh, FileResult{taken.index, taken.entry->first, sh.lastOutputPath, false, FailReason::StepFailed});
  guard.unlock();
  sh.turn.notify_all();
}

void WorkUnguarded(Shared& sh) {
  RunContext run = sh.start;
  run.pauseGate = &sh.progress.gate;
  // This worker's bitmap memory and input buffer, kept from file to file:
  // each file's image is released before the next one loads.
  LoadScratch scratch;
  for (Taken taken; Take(sh, taken);) {
    FIBITMAP* dib = nullptr;
    bool settled = false;
    if (RunGuarded([&] { ConvertFile(sh, run, scratch, taken, dib, settled); })) continue;
    if (dib != nullptr) FreeImage_Unload(dib);
    if (!settled) SettleFault(sh, taken);
  }
}

// Nothing escapes a worker: out of memory fails the file at hand (or, before
// the first, leaves the files to the other workers).
void Work(Shared& sh) noexcept {
  RunGuarded([&] { WorkUnguarded(sh); });
}

}  // namespace

bool NameKnownBeforeLoad(const Settings& s) {
  for (const char* token : {"%n%", "%rnd%", "%width%", "%height%", "%bpp%"})
    if (ContainsNoCase(s.filenameMask, token)) return false;
  return true;
}

bool NameDiffersEachRun(const Settings& s) {
  for (const char* token : {"%rnd%", "%yyyy%", "%mm%", "%dd%", "%hh%", "%ii%", "%ss%"})
    if (ContainsNoCase(s.filenameMask, token)) return true;
  return false;
}

void RunBatch(const Settings& s, RunContext& run, const InputSet& inputs, Progress& progress, BatchCounts& counts,
              const BatchSetup& setup, const FileResultCallback& onResult) {
  Shared sh{s, run, inputs, progress, counts, setup, onResult, NameKnownBeforeLoad(s), StepsCountSavedFiles(s)};
  sh.next = inputs.begin();
  sh.counter = run.counter;
  sh.runNumber = run.runNumber;
  sh.lastOutputPath = run.outputPath;

  // This thread is one of the workers. A thread that cannot be started
  // leaves fewer workers, never a failed run. Nothing between the first
  // start and the last join can throw: the workers use this frame.
  size_t wanted = std::min<size_t>(static_cast<size_t>(std::max(setup.jobs, 1)), inputs.size());
  // One budget of image threads for the process: the cores, shared out
  // among the workers (a rescale splits its passes over its share).
  SetImageThreadBudget(
      static_cast<unsigned>(std::max<size_t>(1, static_cast<size_t>(AvailableCores()) / std::max<size_t>(wanted, 1))));
  std::vector<std::thread> threads;
  if (!RunGuarded([&] { threads.reserve(wanted); })) wanted = 1;
  for (size_t i = 1; i < wanted; ++i) {
    std::thread thread;
    if (!StartThread(thread, [&sh] { Work(sh); })) break;
    threads.push_back(std::move(thread));
  }
  Work(sh);
  for (std::thread& thread : threads) thread.join();
  SetImageThreadBudget(0);

  run.counter = sh.counter;
  run.runNumber = sh.runNumber;
  run.outputPath = sh.lastOutputPath;
  std::lock_guard<std::mutex> guard(progress.lock);
  progress.convertedCount = sh.converted;
}

}  // namespace tarnwick
