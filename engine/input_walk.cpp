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

long WalkInputFolder(const std::string& folder, bool recursive, InputSet& set, const std::atomic<bool>* stop) {
  long added = 0;
  // Folders still to list, depth first; a deep tree costs heap, not stack.
  std::vector<std::string> pending{folder};
  bool first = true;
  while (!pending.empty() && (stop == nullptr || !stop->load())) {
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
      if (stop != nullptr && stop->load()) break;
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

long ReadInputList(std::FILE* list, const std::string& currentFolder, const std::string& sourceFolder, InputSet& set) {
  long added = 0;
  char* buffer = nullptr;
  size_t capacity = 0;
  for (ssize_t n; (n = ::getline(&buffer, &capacity, list)) >= 0;) {
    std::string line(buffer, static_cast<size_t>(n));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#' || TrimBlanks(line).empty()) continue;
    added += AddBatchInput(line[0] == '/' ? line : currentFolder + line, sourceFolder, set);
  }
  std::free(buffer);
  return added;
}

}  // namespace tarnwick
