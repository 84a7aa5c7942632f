/*
 * Turns command-line parameters and the "CLI" group of a profile file into settings, run fields
 * and console flags. ParseParameters walks the parameters once and tries each name in a fixed
 * order: batch options, then the run options with a separate value, then the setting options from
 * the settings table, then the console options. Setting options and profile keys both end in
 * Store, which converts the text by the kind that KindOf derives from the setting's row. The first
 * missing value or unreadable profile sets cl.error and ends the walk.
 */
#include "cli/options.h"

#include "config/ini.h"
#include "core/keywords.h"
#include "core/text.h"

namespace tarnwick {
namespace {

enum class Kind { Integer, Decimal, Keyword, Text, Switch };

// What an option reads follows from the setting it stores: a keyword from
// the setting's table, a switch for a flag.
Kind KindOf(const SettingDef& def) {
  // The keyword table comes before the type, so a setting with a table always reads a keyword.
  // Every type not named below reads a whole number.
  if (def.keywordTable != KeywordTable::None) return Kind::Keyword;
  switch (def.type) {
    case SettingType::Flag:
      return Kind::Switch;
    case SettingType::Float:
      return Kind::Decimal;
    case SettingType::Text:
    case SettingType::Colour:
    case SettingType::ColourList:
      return Kind::Text;
    default:
      return Kind::Integer;
  }
}

// The setting an option stores; the settings table declares every option.
const SettingDef* FindOption(const std::string& name) {
  for (const SettingDef& def : AllSettings())
    if (def.option.name != nullptr && name == def.option.name) return &def;
  return nullptr;
}

// A profile key names an option, or the other key its row gives it.
const SettingDef* FindProfileOption(const std::string& key) {
  for (const SettingDef& def : AllSettings()) {
    const SettingOption& opt = def.option;
    // A row with a profile key answers only to that key and not to its option name.
    if (opt.name != nullptr && key == (opt.profileKey != nullptr ? opt.profileKey : opt.name)) return &def;
  }
  return nullptr;
}

void Store(const SettingDef& def, const std::string& value, Settings& s) {
  switch (KindOf(def)) {
    case Kind::Integer:
      SetInteger(s, def, ParseNumber(value));
      break;
    case Kind::Decimal:
      SetFloat(s, def, ParseDecimal(value));
      break;
    case Kind::Keyword:
      SetInteger(s, def, KeywordToCode(def.keywordTable, TrimBlanks(value)));
      break;
    case Kind::Text:
      SetText(s, def, value);
      break;
    case Kind::Switch:
      SetInteger(s, def, def.option.value);
      break;
  }
  // This runs after the main store, so when both name the same setting, the also value is the one
  // kept.
  if (def.option.also != SettingId::None) SetInteger(s, Setting(def.option.also), def.option.alsoValue);
}

}  // namespace

void ParseParameters(CommandLine& cl, Settings& s, RunContext& run, WorkingState& state) {
  const std::vector<std::string>& params = cl.params;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string name = OptionName(params[i]);
    if (name.empty()) continue;
    if (ParseBatchOption(name, cl, i, run)) {
      if (!cl.error.empty()) return;
      continue;
    }

    // Run options: a short form takes the next parameter as its value.
    const RunOptionDef* runOption = FindRunOption(name);
    if (runOption != nullptr && runOption->value == RunValue::Separate) {
      const bool isInput = runOption->id == RunOption::Input;
      // Naming -i at all turns on the console face, even when its value then turns out to be
      // missing.
      if (isInput) run.consoleMode = true;
      std::string value;
      if (StartsWith(name, "--")) {
        value = OptionValue(params[i]);
      } else {
        // The short form uses up the next parameter even when there is none, so "-o" as the last
        // parameter reads an empty value and fails the check below. With "-i -q", the "-q" is
        // taken as the value and then rejected because it starts with "-".
        value = i + 1 < params.size() ? OptionValue(params[i + 1]) : std::string();
        ++i;
      }
      if (ValueMissing(value, RunValue::Separate)) {
        cl.error = kParamError;
        return;
      }
      if (runOption->id == RunOption::Conversion)
        run.outputExtension = StripQuotes(value);
      else if (isInput)
        state.commandLineInput = JoinQuoted(value, params, i);
      else
        run.outputFolder = JoinQuoted(value, params, i);
      continue;
    }

    if (const SettingDef* opt = FindOption(name)) {
      const Kind kind = KindOf(*opt);
      std::string value;
      if (kind != Kind::Switch) {
        value = OptionValue(params[i]);
        if (ValueMissing(value)) {
          cl.error = kParamError;
          return;
        }
        // Only text values follow the quote rule; numbers and keywords are read from this one
        // parameter alone.
        if (kind == Kind::Text) value = JoinQuoted(value, params, i);
      }
      Store(*opt, value, s);
      continue;
    }

    // Console options; the commands of the first parameter mean nothing here.
    if (runOption == nullptr || runOption->command) continue;
    switch (runOption->id) {
      case RunOption::Profile: {
        std::string value = OptionValue(params[i]);
        if (ValueMissing(value)) {
          cl.error = kParamError;
          return;
        }
        // A profile is applied at its place in the walk: its settings override earlier parameters
        // and are overridden by later ones.
        if (!ReadProfile(JoinQuoted(value, params, i), s, &cl.batch)) {
          cl.error = "Invalid profile file";
          return;
        }
        break;
      }
      case RunOption::Debug:
        run.runMode = "DEBUG";
        break;
      case RunOption::Quiet:
        cl.quiet = true;
        break;
      case RunOption::Pause:
        cl.pause = true;
        break;
      default:
        break;
    }
  }
}

std::vector<std::string> SettingOptionNames() {
  std::vector<std::string> names;
  for (const SettingDef& def : AllSettings()) {
    const SettingOption& opt = def.option;
    if (opt.name == nullptr) continue;
    // Order is 1-based and the list grows to the highest order seen, so a later row with the same
    // order replaces an earlier one.
    if (names.size() < static_cast<size_t>(opt.order)) names.resize(static_cast<size_t>(opt.order));
    names[static_cast<size_t>(opt.order) - 1] = opt.name;
  }
  return names;
}

bool ReadProfile(const std::string& path, Settings& s, BatchOptions* batch) {
  if (path.empty()) return false;
  const std::optional<IniFile> ini = IniFile::Load(path);
  if (!ini) return false;
  const IniFile::Group* group = ini->FindGroup("CLI");
  if (group == nullptr) return true;
  for (const auto& [key, value] : group->entries) {
    // Keys are compared upper-cased, and batch keys are tried first. A key that matches nothing is
    // skipped without error.
    if (batch != nullptr && ApplyBatchProfileKey(ToUpper(key), value, *batch)) continue;
    const SettingDef* opt = FindProfileOption(ToUpper(key));
    if (opt == nullptr) continue;
    // Profile values skip the missing-value check and the quote rule. Only the filename mask loses
    // its quotes here.
    Store(*opt, opt == &Setting(SettingId::filenameMask) ? StripQuotes(value) : value, s);
  }
  return true;
}

}  // namespace tarnwick
