/*
 * Looks up the window face's entry point by name in the Qt module and calls it with a mode and
 * folder.
 */
#include "cli/window_face.h"

#include "platform/console.h"
#include "platform/install_layout.h"

namespace tarnwick {

bool RunWindowFace(WindowFaceMode mode, const std::string& folder) {
  auto entry = reinterpret_cast<WindowFaceEntry>(QtModuleSymbol(kWindowFaceEntryName));
  if (entry == nullptr) {
    PrintLine("Tarnwick: the window face cannot start: " + QtModulePath() + " cannot be loaded.");
    return false;
  }
  // The mode crosses the module boundary as a plain int.
  entry(kWindowFaceAbiVersion, static_cast<int>(mode), folder.c_str());
  return true;
}

}  // namespace tarnwick
