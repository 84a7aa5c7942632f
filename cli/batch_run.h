// The console run of a batch, after the settings were checked: its inputs
// (folder, list, "-i"), the workers, the lines a person or a script reads,
// and its outcome.
#pragma once

#include <cstdio>
#include <string>

#include "cli/batch_options.h"
#include "core/settings.h"
#include "engine/run_context.h"

namespace tarnwick {

// Exit statuses when they are asked for.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusFailed = 1;  // a file failed, none was found, or the run was stopped
inline constexpr int kStatusSettingError = 2;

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

// Fills the input set, converts it and prints the summary; returns the exit
// status of the run.
int ImportAndConvertBatch(bool quiet, const Settings& s, RunContext& run, const WorkingState& state,
                          const BatchOptions& batch, const BatchInputs& inputs);

}  // namespace tarnwick
