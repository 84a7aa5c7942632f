// The parameters of one command line and the rules every option reads its
// value by: the option's name, the text after "=", and the quote rule.
// Shared by the setting options (cli/options) and the batch options
// (cli/batch_options), which both store into CommandLine.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/batch_options.h"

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

// The options that run the program rather than store a setting: the
// first-parameter commands, the run options and the console options, with
// their names, how they take a value and their help line, in one table.
enum class RunOption : uint8_t {
  Help,
  Input,
  Output,
  Conversion,
  Profile,
  Quiet,
  Debug,
  Pause,
  Version,
  Uninstall,
  Screenshot
};

enum class RunValue : uint8_t {
  None,       // a switch
  Separate,   // the short form takes the next parameter, the long form its "=" part
  Attached,   // the "=" part of the long form
  Following,  // the next parameter, when there is one (a command's argument)
};

enum class HelpSection : uint8_t { None, Options, Advanced, Other };

struct RunOptionDef {
  RunOption id;
  std::vector<const char*> names;  // upper-cased, as OptionName gives them
  RunValue value;
  bool command;      // a command of the first parameter only
  bool consoleCopy;  // a console copy waits for a running copy (see startup)
  HelpSection section;
  const char* helpNames;  // the help line's left column
  const char* helpText;
};

// The table, in help order within each section.
const std::vector<RunOptionDef>& RunOptions();
// The run or console option an option name names, or null.
const RunOptionDef* FindRunOption(const std::string& name);
// True when name is one of option's names.
bool Names(RunOption option, const std::string& name);

// The missing-value rule: a value is missing when it is empty or is the
// next option, one that starts with "--"; for the run options (Separate:
// "-i", "-o", "-c") one that starts with "-". A missing value is the
// parameter error kParamError.
bool ValueMissing(const std::string& value, RunValue rule = RunValue::Attached);

// Every double quote at either end removed.
std::string StripQuotes(std::string value);
// The quote rule of text values: a value that starts with a double quote
// takes the following parameters (advancing i) until one ends with a
// double quote; then the quotes at both ends go.
std::string JoinQuoted(std::string value, const std::vector<std::string>& params, size_t& i);

}  // namespace tarnwick
