// FreeImage is loaded on the first call that needs it
// (engine/codec/freeimage_loader.cpp); the engine calls it by its own names.
#pragma once

namespace tarnwick {

// True once a call needed FreeImage and it could not be loaded: its calls
// then fail as on a missing bitmap. Asking loads nothing.
bool FreeImageMissing();

}  // namespace tarnwick
