/*
 * Recognises the batch options, from the command line and from profiles, through one table. Find
 * matches a name exactly, and Apply stores the value into BatchOptions. ParseBatchOption reads the
 * value from the parameter list, where a quoted value may span several parameters.
 * ApplyBatchProfileKey takes the value from a profile and applies only the keys marked as profile
 * keys. Every recognised option turns on the exit status, and all but --EXIT-STATUS also turn on
 * batch mode.
 */
#include "cli/batch_options.h"

#include "cli/command_line.h"
#include "core/text.h"
#include "engine/run_context.h"
#include "platform/thread.h"

namespace tarnwick {
namespace {

enum class BatchKey {
  InputFolder,
  InputList,
  Recursive,
  Jobs,
  SkipExisting,
  ExitStatus,
  Shard,
  Report,
  InputRoot,
  Null,
  DryRun,
};

struct BatchOptionDef {
  const char* name;
  BatchKey key;
  bool takesValue;
  bool profileKey;  // the input options are not profile keys
};

// The report, the root and the list's form belong to one run's inputs, as
// the input options do: no profile keys.
constexpr BatchOptionDef kBatchOptions[] = {
    {"--INPUT-FOLDER", BatchKey::InputFolder, true, false},
    {"--INPUT-LIST", BatchKey::InputList, true, false},
    {"--RECURSIVE", BatchKey::Recursive, false, true},
    {"--JOBS", BatchKey::Jobs, true, true},
    {"--SKIP-EXISTING", BatchKey::SkipExisting, false, true},
    {"--EXIT-STATUS", BatchKey::ExitStatus, false, true},
    {"--SHARD", BatchKey::Shard, true, true},
    {"--REPORT", BatchKey::Report, true, false},
    {"--INPUT-ROOT", BatchKey::InputRoot, true, false},
    {"--NULL", BatchKey::Null, false, false},
    {"--DRY-RUN", BatchKey::DryRun, false, false},
};

// Names must already be upper-cased and stripped of any "=value", as OptionName gives them:
// "--jobs=4" arrives as "--JOBS".
const BatchOptionDef* Find(const std::string& name) {
  for (const BatchOptionDef& def : kBatchOptions)
    if (name == def.name) return &def;
  return nullptr;
}

void Apply(const BatchOptionDef& def, const std::string& value, BatchOptions& batch) {
  switch (def.key) {
    case BatchKey::InputFolder:
      batch.inputFolder = value;
      break;
    case BatchKey::InputList:
      batch.inputList = value;
      break;
    case BatchKey::Recursive:
      batch.recursive = true;
      break;
    case BatchKey::Jobs:
      // Out-of-range numbers are refused by the checks before the run.
      batch.jobs = ParseNumber(value);
      // An explicit 0 becomes -1, so it stays apart from the unset default 0, which JobCount reads
      // as all cores.
      if (batch.jobs == 0) batch.jobs = -1;
      break;
    case BatchKey::SkipExisting:
      batch.skipExisting = true;
      break;
    case BatchKey::ExitStatus:
      break;
    case BatchKey::Shard:
      batch.shard = value;
      break;
    case BatchKey::Report:
      batch.report = value;
      break;
    case BatchKey::InputRoot:
      batch.inputRoot = value;
      break;
    case BatchKey::Null:
      batch.nullSeparated = true;
      break;
    case BatchKey::DryRun:
      batch.dryRun = true;
      break;
  }
  // This runs for every option, so "--exit-status" alone, whose case stores nothing, asks for exit
  // statuses without making a batch.
  batch.exitStatus = true;
  if (def.key != BatchKey::ExitStatus) batch.batchMode = true;
}

}  // namespace

bool ParseBatchOption(const std::string& name, CommandLine& cl, size_t& i, RunContext& run) {
  const BatchOptionDef* def = Find(name);
  if (def == nullptr) return false;
  // This is set before the value is checked, so a console run is chosen even when the value is
  // missing.
  if (def->key == BatchKey::InputFolder || def->key == BatchKey::InputList) run.consoleMode = true;
  std::string value;
  if (def->takesValue) {
    value = OptionValue(cl.params[i]);
    // As for every long option, a single leading "-" is allowed: "-" names
    // standard input.
    if (ValueMissing(value)) {
      cl.error = kParamError;
      return true;
    }
    // "--JOBS" and "--SHARD" take one parameter as it stands. Other values that open with a quote
    // take in the following parameters and may move i past them.
    if (def->key != BatchKey::Jobs && def->key != BatchKey::Shard) value = JoinQuoted(value, cl.params, i);
  }
  Apply(*def, value, cl.batch);
  return true;
}

bool ApplyBatchProfileKey(const std::string& key, const std::string& value, BatchOptions& batch) {
  const BatchOptionDef* def = Find(key);
  if (def == nullptr) return false;
  // Any batch option returns true, so an input option in a profile is recognised but not applied.
  if (def->profileKey) Apply(*def, TrimBlanks(value), batch);
  return true;
}

bool NamesBatchOption(const std::vector<std::string>& params) {
  for (const std::string& param : params)
    if (Find(OptionName(param)) != nullptr) return true;
  return false;
}

bool IsBatchInputOption(const std::string& name) {
  const BatchOptionDef* def = Find(name);
  return def != nullptr && (def->key == BatchKey::InputFolder || def->key == BatchKey::InputList);
}

int JobCount(const BatchOptions& batch) { return batch.jobs > 0 ? batch.jobs : AvailableCores(); }

std::vector<std::string> BatchOptionNames() {
  std::vector<std::string> names;
  for (const BatchOptionDef& def : kBatchOptions) names.emplace_back(def.name);
  return names;
}

}  // namespace tarnwick
