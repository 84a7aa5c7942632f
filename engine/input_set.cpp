/*
 * Keeps the process-wide input set and the tab-separated list of recent output folders in the
 * settings. Also derives an input's folder relative to the source folder.
 */
#include "engine/input_set.h"

#include "core/formats.h"
#include "core/text.h"
#include "engine/run_context.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

InputAddedHook& Hook() {
  static InputAddedHook hook;
  return hook;
}

// Folders that differ only in case get the same key.
uint32_t FolderKey(const std::string& folder) { return Crc32(ToUpper(folder)); }

}  // namespace

InputSet& GlobalInputSet() {
  static InputSet set;
  return set;
}

void SetInputAddedHook(InputAddedHook hook) { Hook() = std::move(hook); }

bool IsUsableInput(const std::string& path) {
  return FileSize(path) != 0 && IsAcceptedInput(ToLower(PathExtension(path)));
}

int AddInputFile(const std::string& path, InputSet& set, const RunContext& run) {
  if (!IsUsableInput(path)) return 0;
  // A one-file run replaces whatever the set held before.
  set.clear();
  set[path] = InputEntry{1, Subfolder(path, run.sourceFolder)};
  if (!run.consoleMode && Hook()) Hook()(path);
  return 1;
}

int AddInputFile(const std::string& path) { return AddInputFile(path, GlobalInputSet(), GlobalRunContext()); }

std::string Subfolder(const std::string& path, const std::string& sourceFolder) {
  if (path.empty() || sourceFolder.empty()) return {};
  std::string folder = FolderPart(path);
  if (folder.find(sourceFolder) == std::string::npos) return {};
  // Every occurrence of the source folder is erased, not only a leading one: the folder /a/x/a
  // with source /a gives /x.
  for (size_t at; (at = folder.find(sourceFolder)) != std::string::npos;) folder.erase(at, sourceFolder.size());
  return folder;
}

std::string NormalInputPath(const std::string& path) {
  std::string normal = LexicallyNormal(path);
  const std::string marked = "/" + path + "/";
  // Wrapping the path in slashes lets one search find ".." at either end or between parts, while a
  // name such as "a..b" does not match.
  if (marked.find("/../") == std::string::npos) return normal;
  // A missing file fails in the pipeline under either spelling.
  return FileSize(path) == kFileMissing || SameFile(normal, path) ? normal : path;
}

std::string SubfolderBelow(const std::string& path, const std::string& sourceFolder) {
  if (path.empty() || sourceFolder.empty()) return {};
  std::string source = NormalInputPath(sourceFolder);
  if (source.back() != '/') source += '/';
  const size_t slash = path.rfind('/');
  // The path must start with the source folder plus "/": "/src/sub/a.jpg" with source "/src" gives
  // "sub/", and a file directly in the source folder gives "".
  if (path.compare(0, source.size(), source) != 0 || slash == std::string::npos || slash + 1 < source.size()) return {};
  return path.substr(source.size(), slash + 1 - source.size());
}

int AddRecentOutFolder(Settings& s, const std::string& folder) {
  if (folder.empty()) return 0;
  const uint32_t key = FolderKey(folder);
  std::string list = folder;
  int count = 1;
  // Only the first outFoldersNumber entries are read, and count includes the new head. With a
  // limit of 3 and list "B A C", adding A gives "A B C".
  for (int i = 0; i < s.outFoldersNumber; ++i) {
    const std::string old = RecentOutFolder(s, i);
    if (!old.empty() && FolderKey(old) != key && count < s.outFoldersNumber) {
      list += '\t';
      list += old;
      ++count;
    }
  }
  s.recentOutFolders = list;
  return 1;
}

std::string RecentOutFolder(const Settings& s, int i) {
  if (i < 0) return {};
  const std::vector<std::string> fields = Split(s.recentOutFolders, '\t');
  if (static_cast<size_t>(i) >= fields.size()) return {};
  return TrimBlanks(fields[static_cast<size_t>(i)]);
}

}  // namespace tarnwick
