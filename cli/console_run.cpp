#include "cli/console_run.h"

#include <cmath>
#include <cstdio>
#include <thread>
#include "cli/batch_run.h"
#include "cli/run_lines.h"
#include "cli/signals.h"

#include "core/formats.h"
#include "core/keywords.h"
#include "core/messages.h"
#include "core/product.h"
#include "core/text.h"
#include "engine/drawing.h"
#include "engine/input_set.h"
#include "engine/pipeline.h"
#include "engine/shard.h"
#include "engine/worker.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/thread.h"

namespace tarnwick {
namespace {

// A setting as the debug listing shows it: keywords by their table in
// lower case, numbers in decimal, the gamma with two decimals, texts as
// they are.
std::string Shown(const Settings& s, const SettingDef& def) {
  if (def.keywordTable != KeywordTable::None)
    return CodeToKeyword(def.keywordTable, static_cast<int>(GetInteger(s, def)));
  if (def.type == SettingType::Float) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(GetFloat(s, def)));
    return buf;
  }
  if (IsNumeric(def)) return std::to_string(GetInteger(s, def));
  return GetText(s, def);
}

int Error(const char* text) {
  PrintLine(std::string("Error: ") + text);
  return kStatusSettingError;
}

// The debug listing. The settings table says which settings it shows, with
// which label and form; they come in table order, group by group.
class Listing {
 public:
  Listing(const Settings& s, const RunContext& run, bool debug) : s_(s), run_(run), debug_(debug) {}
  bool debug() const { return debug_; }
  void Line(const std::string& text) const {
    if (debug_) PrintLine(text);
  }
  // Lists the settings of `group` that this run shows. After each one,
  // `check` may return an error text: it is printed and the listing stops
  // with false.
  template <class Check>
  bool Group(std::string_view group, Check check) const {
    for (const SettingDef& def : AllSettings()) {
      if (group != def.group || !Shows(def.listing)) continue;
      if (debug_) PrintLine(Label(def) + ": " + Value(def));
      if (const char* error = check(def)) {
        Error(error);
        return false;
      }
    }
    return true;
  }
  void Group(std::string_view group) const {
    Group(group, [](const SettingDef&) -> const char* { return nullptr; });
  }

 private:
  bool Shows(const SettingListing& l) const {
    switch (l.gate) {
      case SettingListing::Gate::Never:
        return false;
      case SettingListing::Gate::Always:
        return true;
      case SettingListing::Gate::When:
        return GetInteger(s_, Setting(l.gateSetting)) == l.gateValue;
      case SettingListing::Gate::Input:
        return run_.inputFormat == l.format;
      case SettingListing::Gate::Output:
        return run_.outputExtension == l.format;
    }
    return false;
  }
  static std::string Label(const SettingDef& def) { return def.listing.label ? def.listing.label : def.key; }
  std::string Value(const SettingDef& def) const {
    std::string text = Shown(s_, def);
    switch (def.listing.form) {
      case SettingListing::Form::Value:
        break;
      case SettingListing::Form::WithUnit:
        text += " " + Shown(s_, Setting(def.listing.partner));
        break;
      case SettingListing::Form::Pair:
        text += "/" + Shown(s_, Setting(def.listing.partner));
        break;
    }
    return text;
  }

  const Settings& s_;
  const RunContext& run_;
  bool debug_;
};

// The value checks the listing makes on its way, each right after the line
// of the setting it checks.
const char* CheckListed(const Settings& s, const SettingDef& def) {
  if (&def == &Setting(SettingId::imageWidth)) return s.imageWidth == 0 ? "Invalid width value" : nullptr;
  if (&def == &Setting(SettingId::imageHeight)) return s.imageHeight == 0 ? "Invalid height value" : nullptr;
  if (&def == &Setting(SettingId::imageBrightness)) return OutOfRange(s, def) ? "Invalid brightness value" : nullptr;
  if (&def == &Setting(SettingId::imageContrast)) return OutOfRange(s, def) ? "Invalid contrast value" : nullptr;
  if (&def == &Setting(SettingId::imageGamma)) return OutOfRange(s, def) ? "Invalid gamma value" : nullptr;
  return nullptr;
}

// An input extension: the text after the last ".", when no blank or slash
// follows it and it does not begin the file name.
bool HasInputExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  if (path.find_first_of(" /\\", dot + 1) != std::string::npos) return false;
  if (dot == 0 || path[dot - 1] == '/' || path[dot - 1] == '\\') return false;
  return dot + 1 < path.size();
}

std::string BannerNotice() {
  std::string notice = kNoticeLine;
  for (size_t at; (at = notice.find("\xC2\xA9")) != std::string::npos;) notice.replace(at, 2, "(c)");
  return notice;
}

// The watermark font stays loaded from the checks to the end of the run.
struct FontRelease {
  RunContext& run;
  bool loaded = false;
  ~FontRelease() {
    if (loaded && run.drawing != nullptr) run.drawing->ReleaseFont();
  }
};

}  // namespace

int ConsoleRun(bool quiet, Settings& s, RunContext& run, WorkingState& state, const BatchOptions& batch) {
  const Listing list(s, run, run.runMode == "DEBUG");
  if (!quiet) PrintLine(Lookup("General", "Preparing"));
  // A batch may do without "-i"; when given, it is checked as always.
  const bool oneInput = !batch.batchMode || !state.commandLineInput.empty();
  if (oneInput)
    list.Line("Input: " + (batch.batchMode ? EscapeControls(state.commandLineInput) : state.commandLineInput));

  if (oneInput && !HasInputExtension(state.commandLineInput)) return Error("Invalid input file");
  run.inputPath = state.commandLineInput;
  if (oneInput && FileSize(run.inputPath) <= 0) return Error("Invalid input file");
  BatchInputs inputs;
  if (batch.batchMode) {
    if (!batch.inputFolder.empty()) list.Line("Input folder: " + EscapeControls(batch.inputFolder));
    if (!batch.inputList.empty()) list.Line("Input list: " + EscapeControls(batch.inputList));
    if (!batch.inputRoot.empty()) list.Line("Input root: " + EscapeControls(batch.inputRoot));
    if (!batch.report.empty()) list.Line("Report: " + EscapeControls(batch.report));
    if (const char* error = inputs.Open(batch, CurrentFolder())) return Error(error);
  }

  // A batch's outputs go beside its inputs unless "-o" says otherwise.
  if (run.outputFolder.empty())
    run.outputFolder = inputs.folder().empty() ? FolderPart(run.inputPath) : inputs.folder();
  list.Line("Output: " + (batch.batchMode ? EscapeControls(run.outputFolder) : run.outputFolder));
  // A batch takes a relative output folder from the current folder, as
  // every command does; the one-file run keeps the program's folder.
  if (!batch.batchMode && StartsWith(run.outputFolder, "..")) return Error("Incorrect output folder");
  if (!StartsWith(run.outputFolder, "/")) {
    std::string relative = run.outputFolder;
    if (StartsWith(relative, "./")) relative.erase(0, 2);
    run.outputFolder = (batch.batchMode ? CurrentFolder() : state.programFolder) + relative;
  }
  if (!EndsWith(run.outputFolder, "/")) run.outputFolder += '/';
  if (!IsFolder(run.outputFolder)) return Error("Invalid output folder");

  if (run.inputFormat.empty()) run.inputFormat = InputFormats().front();
  if (run.outputExtension.empty()) run.outputExtension = OutputFormats().front();
  list.Line("Conversion: " + run.outputExtension);
  if (!IsOfferedOutput(run.outputExtension)) return Error("Invalid conversion type");

  list.Group("Input");

  const std::string& ext = run.outputExtension;
  if (const SettingDef* depth = DepthSettingDef(ext)) {
    list.Group("Output");
    if (!IsAllowedDepth(ext, static_cast<int>(GetInteger(s, *depth)))) {
      PrintLine("Error: Invalid " + ext + "-bpp value");
      return kStatusSettingError;
    }
    if (ext == "jpg" && OutOfRange(s, Setting(SettingId::jpgQuality))) return Error("Invalid jpg-quality value");
  }

  const auto check = [&s](const SettingDef& def) { return CheckListed(s, def); };
  if (!list.Group("Transform", check) || !list.Group("Adjustment", check)) return kStatusSettingError;
  list.Group("Frame");
  list.Group("Watermark");
  FontRelease font{run};
  if (Is(s.doWatermark, WatermarkKindCode::Text)) {
    font.loaded = LoadWatermarkFont(s, run);
    if (!font.loaded) return Error("Invalid watermark font");
  } else if (Is(s.doWatermark, WatermarkKindCode::Image)) {
    if (FileSize(s.image) <= 0) return Error("Invalid watermark image");
  }
  list.Group("Advanced");
  if (batch.batchMode) {
    list.Line("Recursive: " + std::to_string(batch.recursive ? 1 : 0));
    list.Line("Jobs: " + std::to_string(JobCount(batch)));
    list.Line("Skip Existing: " + std::to_string(batch.skipExisting ? 1 : 0));
    if (batch.jobs < 0 || batch.jobs > kMaxJobs) return Error("Invalid jobs value");
    if (batch.skipExisting && NameDiffersEachRun(s)) return Error(kSkipExistingMaskError);
    if (!batch.shard.empty()) {
      list.Line("Shard: " + batch.shard);
      if (Shard shard; !ParseShard(batch.shard, shard)) return Error("Invalid shard value");
    }
    if (batch.dryRun) list.Line("Dry Run: 1");
  }

  PrepareOutput(s, run, ext);
  if (batch.batchMode) return ImportAndConvertBatch(quiet, s, run, state, batch, inputs);

  PrintImporting(quiet);
  const std::string inputExt = ToLower(PathExtension(run.inputPath));
  const int added = (inputExt == "txt" || inputExt == "lst") ? 0 : AddInputFile(run.inputPath, GlobalInputSet(), run);
  if (!PrintImported(quiet, added)) return kStatusFailed;

  if (!quiet) PrintLine(Lookup("General", "Converting"));
  Progress progress;
  progress.Start();
  // The one-file run's debug lines, as the worker reports the file.
  FileResultCallback onResult;
  if (list.debug())
    onResult = [](const FileResult& r) {
      PrintLine("Processing: " + r.inputPath);
      PrintLine("Saving As: " + r.outputPath);
      PrintLine(r.ok ? "OK" : "Not OK");
    };
  // A worker that cannot start (or runs out of memory) converts nothing
  // more, and the run ends as stopped.
  std::thread worker;
  if (StartThread(worker, [&] { WorkerMain(s, run, GlobalInputSet(), progress, onResult); })) worker.join();
  int32_t converted;
  {
    std::lock_guard<std::mutex> guard(progress.lock);
    converted = progress.convertedCount;
  }
  PrintSummary(quiet, converted > 0, converted > 0, converted, added);
  return converted > 0 ? kStatusDone : kStatusFailed;
}

bool ReportOrRun(const CommandLine& cl, Settings& s, RunContext& run, WorkingState& state, int* exitCode) {
  const std::string title = TitleText(kProductName, kProgramVersion);
  // Without any batch option every path ends with 0, as it always did.
  const bool exitStatus = cl.batch.exitStatus || NamesBatchOption(cl.params);
  const auto setStatus = [&](int status) {
    if (exitCode != nullptr) *exitCode = exitStatus ? status : 0;
  };
  if (!cl.error.empty()) {
    setStatus(kStatusSettingError);
    SetConsoleTitle(title);
    PrintLine("Error: " + cl.error);
    if (cl.pause) WaitForKey();
    return true;
  }
  if (!run.consoleMode) return false;
  SetConsoleTitle(title);
  // A report on standard output takes the place of the status lines.
  const bool quiet = cl.quiet || cl.batch.report == "-";
  if (!quiet) {
    PrintLine(title);
    PrintLine(BannerNotice());
    PrintLine(kWebSite);
    PrintLine(" ");
  }
  if (cl.batch.batchMode) InstallBatchSignals();
  setStatus(ConsoleRun(quiet, s, run, state, cl.batch));
  if (cl.pause) {
    PrintLine("Press any key to exit.");
    WaitForKey();
  }
  return true;
}

}  // namespace tarnwick
