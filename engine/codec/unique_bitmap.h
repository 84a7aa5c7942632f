// The one owner of a FreeImage bitmap inside the engine: whatever dib holds
// when the scope ends is unloaded. Code that replaces the bitmap assigns
// dib (after unloading or handing on the old one), as the steps do.
#pragma once

#include <FreeImage.h>

namespace tarnwick {

struct UniqueBitmap {
  FIBITMAP* dib = nullptr;

  UniqueBitmap() = default;
  explicit UniqueBitmap(FIBITMAP* owned) : dib(owned) {}
  UniqueBitmap(const UniqueBitmap&) = delete;
  UniqueBitmap& operator=(const UniqueBitmap&) = delete;
  ~UniqueBitmap() {
    if (dib != nullptr) FreeImage_Unload(dib);
  }
};

}  // namespace tarnwick
