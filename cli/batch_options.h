// The options of batch runs: many inputs (a folder, a list), several
// workers, resuming, and an exit status a script can trust. Without them,
// the one-file run is exactly as it always was.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

struct CommandLine;
struct RunContext;

struct BatchOptions {
  std::string inputFolder;  // "--input-folder"
  std::string inputList;    // "--input-list", "-" for standard input
  bool recursive = false;
  int jobs = 0;  // 0: as many as the process may use cores
  bool skipExisting = false;
  std::string shard;           // "--shard", "K/N" as given; checked before the run
  std::string report;          // "--report", "-" for standard output
  std::string inputRoot;       // "--input-root": list entries keep their folder below it
  bool nullSeparated = false;  // "--null": list entries end with NUL bytes
  bool dryRun = false;         // "--dry-run"
  bool exitStatus = false;     // "--exit-status", or any other batch option
  bool batchMode = false;      // any batch option but "--exit-status"
};

// Matches one parameter against the batch options; false when it is none
// of them. A missing value stores the parameter error in cl.error. The
// input options set the console mode as "-i" does.
bool ParseBatchOption(const std::string& name, CommandLine& cl, size_t& i, RunContext& run);

// A profile key of group "CLI" (upper-cased): every batch option except the
// input options. False when key is none of them.
bool ApplyBatchProfileKey(const std::string& key, const std::string& value, BatchOptions& batch);

// True when any parameter names a batch option, read before the parameter
// loop (and also where the loop stopped at an error), so that even a
// parameter error gives its exit status.
bool NamesBatchOption(const std::vector<std::string>& params);

// True for the options that name a batch's inputs ("--INPUT-FOLDER",
// "--INPUT-LIST"): like "-i", they make a console run.
bool IsBatchInputOption(const std::string& name);

// The number of workers a batch runs: "--jobs", or as many as the process
// may use cores.
int JobCount(const BatchOptions& batch);

// The batch options, upper-cased ("--INPUT-FOLDER" ... "--DRY-RUN").
std::vector<std::string> BatchOptionNames();

}  // namespace tarnwick
