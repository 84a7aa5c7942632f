/*
 * Holds the table of run options and the helpers that take one command-line parameter apart.
 * OptionName and OptionValue split a trimmed parameter into an upper-cased name and its value.
 * FindRunOption and Names look names up in the table. ValueMissing, JoinQuoted and StripQuotes
 * check and rebuild values, including quoted ones spread over several parameters.
 */
#include "cli/command_line.h"

#include "core/text.h"

namespace tarnwick {

const std::vector<RunOptionDef>& RunOptions() {
  using enum RunOption;
  // The table is built once, on the first call. Names are stored upper-cased because OptionName
  // upper-cases what it returns.
  static const std::vector<RunOptionDef> kOptions = {
      {Help,
       {"-H", "-?", "--HELP"},
       RunValue::None,
       true,
       true,
       HelpSection::Options,
       "-h, -?, --help",
       "Display this help and exit"},
      {Input,
       {"-I", "--INPUT"},
       RunValue::Separate,
       false,
       true,
       HelpSection::Options,
       "-i FILE, --input=FILE",
       "Set input file"},
      {Output,
       {"-O", "--OUTPUT"},
       RunValue::Separate,
       false,
       false,
       HelpSection::Options,
       "-o PATH, --output=PATH",
       "Set output folder"},
      {Conversion,
       {"-C", "--CONVERSION"},
       RunValue::Separate,
       false,
       false,
       HelpSection::Options,
       "-c STR, --conversion=STR",
       "Set output extension, STR = (jpg | bmp | ...)"},
      {Profile,
       {"--PROFILE"},
       RunValue::Attached,
       false,
       false,
       HelpSection::Advanced,
       "--profile=FILE",
       "Set configuration file with required settings"},
      {Quiet,
       {"-Q", "--QUIET"},
       RunValue::None,
       false,
       false,
       HelpSection::Other,
       "-q, --quiet",
       "Don't print status messages to stdout"},
      {Debug,
       {"-D", "--DEBUG"},
       RunValue::None,
       false,
       false,
       HelpSection::Other,
       "-d, --debug",
       "Print debug information to stdout"},
      {Pause, {"-P", "--PAUSE"}, RunValue::None, false, false, HelpSection::Other, "-p, --pause", "Pause at exit"},
      {Version,
       {"-V", "--VERSION"},
       RunValue::None,
       true,
       true,
       HelpSection::Other,
       "-v, --version",
       "Display version information and exit"},
      {Uninstall, {"-U"}, RunValue::None, true, false, HelpSection::None, nullptr, nullptr},
      {Screenshot, {"-T"}, RunValue::Following, true, false, HelpSection::None, nullptr, nullptr},
  };
  return kOptions;
}

const RunOptionDef* FindRunOption(const std::string& name) {
  for (const RunOptionDef& def : RunOptions())
    for (const char* n : def.names)
      if (name == n) return &def;
  return nullptr;
}

bool Names(RunOption option, const std::string& name) {
  const RunOptionDef* def = FindRunOption(name);
  return def != nullptr && def->id == option;
}

bool ValueMissing(const std::string& value, RunValue rule) {
  // A separate value may not start with "-" at all, while other values are refused only when they
  // start with "--", so "-" still passes.
  return value.empty() || StartsWith(value, rule == RunValue::Separate ? "-" : "--");
}

std::string OptionName(const std::string& param) {
  const std::string p = TrimBlanks(param);
  if (!StartsWith(p, "-")) return {};
  // "--input=a.jpg" gives "--INPUT". A short option is upper-cased whole, so "-i" gives "-I".
  if (StartsWith(p, "--")) return ToUpper(p.substr(0, p.find('=')));
  return ToUpper(p);
}

std::string OptionValue(const std::string& param) {
  const std::string p = TrimBlanks(param);
  if (StartsWith(p, "--")) {
    // Without '=', the parameter itself comes back, so a bare "--jobs" starts with "--" and
    // ValueMissing reports it.
    const size_t eq = p.find('=', 2);
    if (eq != std::string::npos) return p.substr(eq + 1);
  }
  return p;
}

std::string StripQuotes(std::string value) {
  size_t b = 0, e = value.size();
  while (b < e && value[b] == '"') ++b;
  while (e > b && value[e - 1] == '"') --e;
  return value.substr(b, e - b);
}

std::string JoinQuoted(std::string value, const std::vector<std::string>& params, size_t& i) {
  if (StartsWith(value, "\"") && !EndsWith(value, "\"")) {
    // Each following parameter passes through OptionValue and is added after one space, until one
    // ends with a quote. i is left on the last parameter taken: --output="My and Pictures" join to
    // My Pictures.
    while (i + 1 < params.size()) {
      ++i;
      const std::string part = OptionValue(params[i]);
      value += ' ';
      value += part;
      if (EndsWith(part, "\"")) break;
    }
  }
  return StripQuotes(std::move(value));
}

}  // namespace tarnwick
