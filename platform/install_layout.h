// Where the parts that live beside the program are found. In the build
// tree (and a folder install) they sit next to the executable; in a system
// install (bin/, lib/tarnwick/, share/tarnwick/, share/doc/tarnwick/) they
// are found relative to it. The program folder itself stays the
// executable's folder either way: relative output folders are taken
// against it. The paths found below a prefix hold no "..".
#pragma once

#include <string>

namespace tarnwick {

// The Qt module ("libtarnwick_qt.so").
std::string QtModulePath();
// The folder of the theme packs, ending with "/".
std::string ThemeFolder();
// The HTML manual that "User Manual..." opens.
std::string ManualPath();

// A symbol of the Qt module, which is loaded on the first call and kept
// for the life of the process (Qt cannot be unloaded cleanly). Null when
// the module or the symbol cannot be had.
void* QtModuleSymbol(const char* name);

// The same, for a given program folder (ending with "/"), for tests.
std::string QtModulePath(const std::string& programFolder);
std::string ThemeFolder(const std::string& programFolder);
std::string ManualPath(const std::string& programFolder);

}  // namespace tarnwick
