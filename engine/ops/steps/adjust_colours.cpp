/*
 * Applies the settings' brightness, contrast, gamma and invert to the bitmap in place when colour
 * correction is on. Depths below 8 or above 32 bits are first converted to 24 bits.
 */
#include "engine/ops/steps/step.h"

namespace tarnwick {

FIBITMAP* AdjustColours(FIBITMAP* dib, const StepContext& ctx) {
  const Settings& s = ctx.settings;
  if (dib == nullptr || s.doImageColorCorrection == 0) return dib;
  const unsigned bpp = FreeImage_GetBPP(dib);
  if (bpp < 8 || bpp > 32) dib = Replace(dib, FreeImage_ConvertTo24Bits(dib));
  // A failed conversion ends the step with null.
  if (dib == nullptr) return nullptr;
  // Depths FreeImage cannot adjust (16 bits) stay as they are.
  FreeImage_AdjustColors(dib, s.imageBrightness, s.imageContrast, static_cast<double>(s.imageGamma),
                         s.imageInvert != 0 ? TRUE : FALSE);
  return dib;
}

}  // namespace tarnwick
