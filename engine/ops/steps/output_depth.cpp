/*
 * Fixes the output bit depth and converts the bitmap to it with FreeImage. When the depth is
 * automatic it is taken from the format's list. Each new bitmap releases the one it replaces.
 */
#include <string>

#include "core/formats.h"
#include "core/text.h"
#include "engine/ops/steps/step.h"

namespace tarnwick {

// Returns the first listed depth that holds the source depth, else the last one read. With the
// list "1,8,24", a source of 16 gives 24 and a source of 32 also gives 24; an empty list gives 0.
int ChooseDepth(const std::string& extension, int sourceDepth) {
  int last = 0;
  for (const std::string& entry : Split(OutputDepths(extension), ',')) {
    // Empty entries, such as after a trailing comma, are skipped rather than parsed.
    if (entry.empty()) continue;
    last = ParseNumber(entry);
    if (last >= sourceDepth) return last;
  }
  return last;
}

FIBITMAP* ConvertToOutputDepth(FIBITMAP* dib, const StepContext& ctx) {
  if (dib == nullptr) return nullptr;
  RunContext& run = ctx.run;
  // The chosen depth is written back to the run context, so later readers see the depth actually
  // used.
  if (run.autoDepth) run.outputDepth = ChooseDepth(run.outputExtension, run.sourceDepth);
  const int depth = run.outputDepth;
  // A bitmap already at the depth passes unconverted.
  if (static_cast<int>(FreeImage_GetBPP(dib)) == depth) return dib;
  const std::string& ext = run.outputExtension;
  switch (depth) {
    case 1:
      return Replace(dib, FreeImage_Dither(dib, FID_FS));
    case 4:
      return Replace(dib, FreeImage_ConvertTo4Bits(dib));
    case 8:
      // These formats take FreeImage's direct 8-bit conversion, with no quantizing.
      if (ext == "j2k" || ext == "jp2" || ext == "jpg" || ext == "jxr")
        return Replace(dib, FreeImage_ConvertTo8Bits(dib));
      // Other formats are Wu-quantized to a 256-entry palette, from a 24-bit copy.
      if (FreeImage_GetBPP(dib) != 24) dib = Replace(dib, FreeImage_ConvertTo24Bits(dib));
      if (dib == nullptr) return nullptr;
      return Replace(dib, FreeImage_ColorQuantizeEx(dib, FIQ_WUQUANT, 256, 0, nullptr));
    case 16:
      if (FreeImage_GetBPP(dib) > 32) dib = Replace(dib, FreeImage_ConvertTo24Bits(dib));
      if (dib == nullptr) return nullptr;
      // ico and tga get the 555 layout; every other format gets 565.
      if (ext == "ico" || ext == "tga") return Replace(dib, FreeImage_ConvertTo16Bits555(dib));
      return Replace(dib, FreeImage_ConvertTo16Bits565(dib));
    case 24:
      return Replace(dib, FreeImage_ConvertTo24Bits(dib));
    case 32:
      return Replace(dib, FreeImage_ConvertTo32Bits(dib));
    case 48:
      return Replace(dib, FreeImage_ConvertToRGB16(dib));
    case 96:
      return Replace(dib, FreeImage_ConvertToRGBF(dib));
    default:
      // Any other depth, including the 0 of an empty list, releases the bitmap and returns null,
      // so the file fails.
      return Replace(dib, nullptr);
  }
}

}  // namespace tarnwick
