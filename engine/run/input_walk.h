// Filling the input set with many files: a folder (and its subfolders), or a
// list of paths. The set's order, by full path, stays the conversion order,
// whatever order the folder or the list gave.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/input_set.h"

namespace tarnwick {

// An input path with an accepted input extension (jpg, jpeg, jpe, jif in
// any case) joins the set keyed by itself, with its folder relative to
// sourceFolder as its subfolder. Returns 1 when it was new, else 0.
int AddBatchInput(const std::string& path, const std::string& sourceFolder, InputSet& set);

// Adds the accepted files directly inside folder, and with recursive those
// of every subfolder. folder ends with "/" and is the source folder of the
// entries. Names beginning with "." are skipped; links to folders are not
// followed, links to files are. Returns the number of files added, or -1
// when folder cannot be listed. A subfolder that cannot be listed (or
// whose entries cannot be looked at) goes to unreadable, without its final
// "/", and the walk goes on. Once stopped() says so, the walk ends at once
// with what it has.
long WalkInputFolder(const std::string& folder, bool recursive, InputSet& set,
                     std::vector<std::string>* unreadable = nullptr, const std::function<bool()>& stopped = nullptr);

// The longest line a list may hold (without its line end): no path is
// longer. A longer line, or an endless one (`/dev/zero`), fails the list
// instead of growing without bound.
inline constexpr size_t kMaxListLine = 4096;

// An absolute path's folders without empty, "." and ".." levels, ending
// with "/": "/a/./b//../c" gives "/a/c/".
std::string PlainFolder(const std::string& path);

// Adds the paths of a list, one per line; blank lines and lines beginning
// with "#" are skipped, relative paths are taken from currentFolder (ends
// with "/"). With the separator NUL (find -print0) an entry is taken
// exactly as it stands, line ends, blanks and "#" included; only empty
// entries are skipped. An entry's subfolder is its folder below
// sourceFolder, however the entry spells it; empty when it lies elsewhere.
// Returns the number of files added, or -1 at an entry longer than
// kMaxListLine. Once stopped() says so, the reading ends.
long ReadInputList(std::FILE* list, const std::string& currentFolder, const std::string& sourceFolder, InputSet& set,
                   char separator = '\n', const std::function<bool()>& stopped = nullptr);

}  // namespace tarnwick
