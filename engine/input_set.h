// The input set of a conversion and the list of recent output folders.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/settings.h"

namespace tarnwick {

struct RunContext;

struct InputEntry {
  int32_t present = 1;
  std::string subfolder;
};

// Keyed by the full input path: one entry for a one-file run, every file
// found for a batch.
using InputSet = std::map<std::string, InputEntry>;
InputSet& GlobalInputSet();

// The window face's reaction to an added file (show it, fill an empty
// output folder box). Not called in the console face.
using InputAddedHook = std::function<void(const std::string& path)>;
void SetInputAddedHook(InputAddedHook hook);

// The two tests of AddInputFile: a size other than 0 (a missing path or a
// folder passes and fails later in the pipeline) and an accepted extension.
bool IsUsableInput(const std::string& path);

// 1 when the file was added; a zero-byte file or an extension that is not
// accepted leaves the set as it was and gives 0.
int AddInputFile(const std::string& path, InputSet& set, const RunContext& run);
int AddInputFile(const std::string& path);

std::string Subfolder(const std::string& path, const std::string& sourceFolder);

// The key of a batch input, so that one file spelled differently joins
// once: "." parts and doubled "/" dropped, and a ".." taking away the part
// before it where that still names the same file (after a link it may
// not: then the path stays as given).
std::string NormalInputPath(const std::string& path);
// A batch input's folder below the source folder, both in the form
// NormalInputPath gives: the source folder taken as a prefix of the path
// (never removed elsewhere in it), ending with "/"; empty when the path
// does not lie below it. Only "/" separates folders.
std::string SubfolderBelow(const std::string& path, const std::string& sourceFolder);

// Puts a folder at the head of "Recent Out Folders", dropping older copies
// (compared without regard to case) and cutting to "Out Folders Number".
int AddRecentOutFolder(Settings& s, const std::string& folder);
// Entry i (from 0), trimmed of blanks, or "".
std::string RecentOutFolder(const Settings& s, int i);

}  // namespace tarnwick
