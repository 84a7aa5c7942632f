// Command-line parameters and profile files turned into settings.
#pragma once

#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "core/settings.h"
#include "engine/run_context.h"

namespace tarnwick {

// The error of an option that lacks its value.
inline constexpr const char* kParamError = "Incorrect number of parameters";

struct CommandLine {
  std::vector<std::string> params;  // without the program's own name
  std::string error;                // "Incorrect number of parameters", "Invalid profile file"
  bool quiet = false;
  bool pause = false;
  BatchOptions batch;
};

// "-I", "--JPG-QUALITY" (the part before "=" of a "--" parameter), upper-cased;
// empty for a parameter that does not start with "-".
std::string OptionName(const std::string& param);
// The text after the first "=" of a "--" parameter, else the whole parameter.
std::string OptionValue(const std::string& param);

// The quote rule of text values: a value that starts with a double quote
// takes the following parameters (advancing i) until one ends with a
// double quote; then the quotes at both ends go.
std::string JoinQuotedValue(std::string value, const std::vector<std::string>& params, size_t& i);

// Walks every parameter once, storing what it recognises; stops at the
// first error.
void ParseParameters(CommandLine& cl, Settings& s, RunContext& run, WorkingState& state);

// The options that store a setting, upper-cased, in matching order
// ("--DDS-LOAD-AS" ... "--NO-SUBFOLDERS"). The run options (-i, -o, -c) and
// the console options (--profile, -d, -q, -p) are not among them.
std::vector<std::string> SettingOptionNames();

// Applies the "CLI" group of a profile file, its batch keys to batch when
// given. False when the path is empty or the file cannot be opened.
bool ReadProfile(const std::string& path, Settings& s, BatchOptions* batch = nullptr);

}  // namespace tarnwick
