/*
 * Turns the bitmap grey when the greyscale setting is on. Bitmaps deeper than 32 bits go to 24
 * bits first. A failed conversion yields null.
 */
#include "engine/ops/steps/step.h"

namespace tarnwick {

FIBITMAP* Greyscale(FIBITMAP* dib, const StepContext& ctx) {
  if (dib == nullptr || ctx.settings.doImageGreyscale == 0) return dib;
  if (FreeImage_GetBPP(dib) > 32) dib = Replace(dib, FreeImage_ConvertTo24Bits(dib));
  if (dib == nullptr) return nullptr;
  return Replace(dib, FreeImage_ConvertToGreyscale(dib));
}

}  // namespace tarnwick
