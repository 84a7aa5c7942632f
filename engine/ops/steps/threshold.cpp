/*
 * Reduces the bitmap to a 1-bit image at the threshold setting when it is on. Bitmaps deeper than
 * 32 bits go to 24 bits first.
 */
#include "engine/ops/steps/step.h"

namespace tarnwick {

FIBITMAP* Threshold(FIBITMAP* dib, const StepContext& ctx) {
  if (dib == nullptr || ctx.settings.doImageThreshold == 0) return dib;
  if (FreeImage_GetBPP(dib) > 32) dib = Replace(dib, FreeImage_ConvertTo24Bits(dib));
  if (dib == nullptr) return nullptr;
  return Replace(dib, FreeImage_Threshold(dib, static_cast<BYTE>(ctx.settings.imageThreshold)));
}

}  // namespace tarnwick
