// Starting the window face from the console side, through the Qt module.
#pragma once

#include <string>

#include "platform/window_face_entry.h"

namespace tarnwick {

// Runs a mode through the module; prints one line and returns false when
// the module cannot be had.
bool RunWindowFace(WindowFaceMode mode, const std::string& folder = {});

}  // namespace tarnwick
