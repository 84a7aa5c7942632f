#include "engine/run/input_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/formats.h"
#include "core/text.h"
#include "platform/files.h"

namespace tarnwick {

int AddBatchInput(const std::string& path, const std::string& sourceFolder, InputSet& set) {
  if (!IsAcceptedInput(ToLower(PathExtension(path)))) return 0;
  const std::string key = NormalInputPath(path);
  const auto [it, added] = set.try_emplace(key, InputEntry{1, SubfolderBelow(key, sourceFolder)});
  return added ? 1 : 0;
}

namespace {

bool Stopped(const std::function<bool()>& stopped) { return stopped && stopped(); }

}  // namespace

long WalkInputFolder(const std::string& folder, bool recursive, InputSet& set, std::vector<std::string>* unreadable,
                     const std::function<bool()>& stopped) {
  long added = 0;
  // Folders still to list, depth first; a deep tree costs heap, not stack.
  std::vector<std::string> pending{folder};
  bool first = true;
  const auto note = [&](const std::string& current) {
    if (unreadable != nullptr) unreadable->push_back(current.substr(0, current.size() - 1));
  };
  while (!pending.empty() && !Stopped(stopped)) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    DIR* dir = FileSystemCalls().opendir(current.c_str());
    if (dir == nullptr) {
      if (first) return -1;
      note(current);  // as find does: said, counted, and the walk goes on
      continue;
    }
    first = false;
    const int dirFd = ::dirfd(dir);
    bool refused = false;
    for (;;) {
      errno = 0;
      const dirent* entry = FileSystemCalls().readdir(dir);
      if (entry == nullptr) {
        refused = refused || errno != 0;
        break;
      }
      if (Stopped(stopped)) break;
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
      struct stat st {};
      if (FileSystemCalls().fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone meanwhile is no fault; a folder without search right is.
        refused = refused || errno != ENOENT;
        continue;
      }
      const std::string path = current + name;
      if (S_ISDIR(st.st_mode)) {
        if (recursive) pending.push_back(path + "/");
        continue;
      }
      // A link joins when it leads to a file; a link to a folder is never
      // followed, so a loop of links cannot trap the walk.
      if (S_ISLNK(st.st_mode) && FileSystemCalls().fstatat(dirFd, entry->d_name, &st, 0) != 0) continue;
      if (!S_ISREG(st.st_mode)) continue;
      added += AddBatchInput(path, folder, set);
    }
    FileSystemCalls().closedir(dir);
    if (refused) note(current);
  }
  return added;
}

std::string PlainFolder(const std::string& path) {
  std::string folder = LexicallyNormal(path);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

namespace {

enum class ListLine { kLine, kEnd, kTooLong };

// The next entry of list without its separator, at most kMaxListLine bytes.
ListLine NextLine(std::FILE* list, char separator, std::string& line) {
  line.clear();
  const int end = static_cast<unsigned char>(separator);
  for (int c; (c = getc_unlocked(list)) != EOF;) {
    if (c == end) return ListLine::kLine;
    if (line.size() == kMaxListLine) return ListLine::kTooLong;
    line.push_back(static_cast<char>(c));
  }
  return line.empty() ? ListLine::kEnd : ListLine::kLine;
}

}  // namespace

long ReadInputList(std::FILE* list, const std::string& currentFolder, const std::string& sourceFolder, InputSet& set,
                   char separator, const std::function<bool()>& stopped) {
  long added = 0;
  std::string line;
  for (ListLine got; !Stopped(stopped) && (got = NextLine(list, separator, line)) != ListLine::kEnd;) {
    if (got == ListLine::kTooLong) return -1;
    if (separator == '\0') {
      // Taken exactly as it stands: line ends, blanks and "#" included.
      if (!line.empty()) added += AddBatchInput(line[0] == '/' ? line : currentFolder + line, sourceFolder, set);
      continue;
    }
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || TrimBlanks(line).empty()) continue;
    added += AddBatchInput(line[0] == '/' ? line : currentFolder + line, sourceFolder, set);
  }
  return added;
}

}  // namespace tarnwick
