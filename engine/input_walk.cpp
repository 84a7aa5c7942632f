#include "engine/input_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/formats.h"
#include "core/text.h"

namespace tarnwick {

int AddBatchInput(const std::string& path, const std::string& sourceFolder, InputSet& set) {
  if (!IsAcceptedInput(ToLower(PathExtension(path)))) return 0;
  const auto [it, added] = set.try_emplace(path, InputEntry{1, Subfolder(path, sourceFolder)});
  return added ? 1 : 0;
}

long WalkInputFolder(const std::string& folder, bool recursive, InputSet& set) {
  long added = 0;
  // Folders still to list, depth first; a deep tree costs heap, not stack.
  std::vector<std::string> pending{folder};
  bool first = true;
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    DIR* dir = ::opendir(current.c_str());
    if (dir == nullptr) {
      if (first) return -1;
      continue;  // a subfolder that cannot be listed holds no input
    }
    first = false;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
      struct stat st {};
      if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const std::string path = current + name;
      if (S_ISDIR(st.st_mode)) {
        if (recursive) pending.push_back(path + "/");
        continue;
      }
      // A link joins when it leads to a file; a link to a folder is never
      // followed, so a loop of links cannot trap the walk.
      if (S_ISLNK(st.st_mode) && ::fstatat(dirFd, entry->d_name, &st, 0) != 0) continue;
      if (!S_ISREG(st.st_mode)) continue;
      added += AddBatchInput(path, folder, set);
    }
    ::closedir(dir);
  }
  return added;
}

std::string PlainFolder(const std::string& path) {
  std::vector<std::string> levels;
  for (std::string& level : Split(path, '/')) {
    if (level.empty() || level == ".") continue;
    if (level == "..") {
      if (!levels.empty()) levels.pop_back();
      continue;
    }
    levels.push_back(std::move(level));
  }
  std::string folder = "/";
  for (const std::string& level : levels) folder += level + '/';
  return folder;
}

namespace {

int AddListEntry(const std::string& path, const std::string& sourceFolder, InputSet& set) {
  if (!IsAcceptedInput(ToLower(PathExtension(path)))) return 0;
  std::string subfolder;
  if (!sourceFolder.empty()) {
    const std::string folder = PlainFolder(FolderPart(path));
    if (StartsWith(folder, sourceFolder)) subfolder = folder.substr(sourceFolder.size());
  }
  return set.try_emplace(path, InputEntry{1, std::move(subfolder)}).second ? 1 : 0;
}

}  // namespace

long ReadInputList(std::FILE* list, const std::string& currentFolder, const std::string& sourceFolder, InputSet& set,
                   char separator) {
  long added = 0;
  char* buffer = nullptr;
  size_t capacity = 0;
  for (ssize_t n; (n = ::getdelim(&buffer, &capacity, separator, list)) >= 0;) {
    std::string line(buffer, static_cast<size_t>(n));
    if (separator == '\0') {
      if (!line.empty() && line.back() == '\0') line.pop_back();
      if (line.empty()) continue;
      added += AddListEntry(line[0] == '/' ? line : currentFolder + line, sourceFolder, set);
      continue;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#' || TrimBlanks(line).empty()) continue;
    added += AddListEntry(line[0] == '/' ? line : currentFolder + line, sourceFolder, set);
  }
  std::free(buffer);
  return added;
}

}  // namespace tarnwick
