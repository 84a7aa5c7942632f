// Command-line parameters and profile files turned into settings.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "core/settings.h"
#include "engine/run_context.h"

namespace tarnwick {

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
