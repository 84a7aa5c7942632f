// The entry of the window face in the Qt module: the one contract between
// the executable, which finds it by name and so links no Qt, and the module.
#pragma once

namespace tarnwick {

enum class WindowFaceMode : int {
  MainWindow = 0,  // the converter form until the user quits
  Screenshot = 1,  // "-T": two pictures of the form into a folder
  Uninstall = 2,   // "-U": the uninstall page
};

inline constexpr int kWindowFaceAbiVersion = 1;
inline constexpr const char* kWindowFaceEntryName = "TarnwickWindowFace";
// Returns when the mode's work is done; the exit code is 0 either way.
using WindowFaceEntry = int (*)(int abiVersion, int mode, const char* folder);

}  // namespace tarnwick
