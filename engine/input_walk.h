// Filling the input set with many files: a folder (and its subfolders), or a
// list of paths. The set's order, by full path, stays the conversion order,
// whatever order the folder or the list gave.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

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
// when folder cannot be listed. A set stop flag ends the walk early.
long WalkInputFolder(const std::string& folder, bool recursive, InputSet& set, const std::atomic<bool>* stop = nullptr);

// Adds the paths of a list, one per line; blank lines and lines beginning
// with "#" are skipped, relative paths are taken from currentFolder (ends
// with "/"). Returns the number of files added.
long ReadInputList(std::FILE* list, const std::string& currentFolder, const std::string& sourceFolder, InputSet& set);

}  // namespace tarnwick
