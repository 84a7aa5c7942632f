// The console run of a batch, after the settings were checked: its inputs
// (folder, list, "-i"), the workers, the lines a person or a script reads,
// and its outcome.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/batch_options.h"
#include "core/settings.h"
#include "engine/run/batch_worker.h"
#include "engine/run_context.h"

namespace tarnwick {

// Exit statuses when they are asked for.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusFailed = 1;  // a file or a subfolder failed, or none was found
inline constexpr int kStatusSettingError = 2;

// "--skip-existing" with a mask that names a file anew in each run
// (NameDiffersEachRun): a resumed run would convert everything again.
inline constexpr const char* kSkipExistingMaskError =
    "Invalid skip-existing: the filename mask holds %rnd% or a date or time token";

// The folder and list of a batch, checked before anything is converted.
class BatchInputs {
 public:
  BatchInputs() = default;
  ~BatchInputs();
  BatchInputs(const BatchInputs&) = delete;
  BatchInputs& operator=(const BatchInputs&) = delete;

  // Opens what the options name; the text of an error line ("Invalid input
  // folder", "Invalid input list", "Invalid input root") or null. Relative
  // paths are taken from currentFolder.
  const char* Open(const BatchOptions& batch, const std::string& currentFolder);
  // The input folder, absolute and ending with "/"; empty when none.
  const std::string& folder() const { return folder_; }
  // The folder that list entries keep their folders below: the input root,
  // else the input folder; a PlainFolder, or empty.
  const std::string& listRoot() const { return root_; }
  std::FILE* list() const { return list_; }

 private:
  std::string folder_;
  std::string root_;
  std::FILE* list_ = nullptr;
  bool ownsList_ = false;
};

// The error of a list with a line no path can be (an endless one included).
inline constexpr const char* kListLineTooLong = "Invalid input list: a line is longer than 4096 bytes";

// A path as the batch lines print it, C-style: a backslash doubled, newline,
// carriage return and tab as \n, \r and \t, every other control character
// (and DEL) as \x and two lower-case hex digits. No file name can then
// break a line or forge another.
std::string EscapeControls(std::string_view text);

// Fills the input set, converts it and prints the summary; returns the exit
// status of the run.
int ImportAndConvertBatch(bool quiet, const Settings& s, RunContext& run, const WorkingState& state,
                          const BatchOptions& batch, const BatchInputs& inputs);

}  // namespace tarnwick
