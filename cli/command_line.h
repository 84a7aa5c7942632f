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

// Every double quote at either end removed.
std::string StripQuotes(std::string value);
// The quote rule of text values: a value that starts with a double quote
// takes the following parameters (advancing i) until one ends with a
// double quote; then the quotes at both ends go.
std::string JoinQuoted(std::string value, const std::vector<std::string>& params, size_t& i);

}  // namespace tarnwick
