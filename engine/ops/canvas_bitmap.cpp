/*
 * Copies a canvas into a new FreeImage bitmap.
 */
#include "engine/ops/canvas_bitmap.h"

#include <cstring>

namespace tarnwick {

// The bytes can be copied unchanged only when FreeImage's channel order matches the canvas's.
static_assert(FREEIMAGE_COLORORDER == FREEIMAGE_COLORORDER_BGR,
              "canvas rows are blue, green, red, alpha; so must FreeImage's be");

FIBITMAP* CanvasToBitmap(const Canvas& canvas) {
  const int width = canvas.Width(), height = canvas.Height();
  if (width <= 0 || height <= 0) return nullptr;
  FIBITMAP* dib = FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (dib == nullptr) return nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // Canvas row 0 is the top and lands in scanline height - 1, which is FreeImage's top row.
  for (int y = 0; y < height; ++y) std::memcpy(FreeImage_GetScanLine(dib, height - 1 - y), canvas.Row(y), rowBytes);
  return dib;
}

}  // namespace tarnwick
