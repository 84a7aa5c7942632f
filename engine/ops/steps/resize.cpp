#include <cmath>
#include <cstdint>

#include "engine/codec/image_io.h"
#include "engine/codec/memory_budget.h"
#include "engine/ops/rescale.h"
#include "engine/ops/steps/step.h"

namespace tarnwick {
namespace {

// Sizes are worked out in double precision, which holds every int exactly;
// one beyond the int range is kept as it is and refused below.
double Target(int value, int unit, int size) {
  if (unit == 0) return value;
  if (unit == 1) return std::nearbyint(value / 100.0 * size);  // halves to even
  return 0;
}

}  // namespace

FREE_IMAGE_FILTER ResizeFilter(int code) {
  // Codes outside the table take the bicubic filter.
  if (code < 0 || code > UINT8_MAX) return FILTER_BICUBIC;
  switch (static_cast<ResizeFilterCode>(code)) {
    case ResizeFilterCode::Box:
      return FILTER_BOX;
    case ResizeFilterCode::Bilinear:
      return FILTER_BILINEAR;
    case ResizeFilterCode::BSpline:
      return FILTER_BSPLINE;
    case ResizeFilterCode::CatmullRom:
      return FILTER_CATMULLROM;
    case ResizeFilterCode::Lanczos:
      return FILTER_LANCZOS3;
    case ResizeFilterCode::Bicubic:
    default:
      return FILTER_BICUBIC;
  }
}

ResizePlan PlanResize(const Settings& s, int width, int height, int* newWidth, int* newHeight) {
  if (s.doImageResize == 0) return ResizePlan::kKeep;
  const double targetW = Target(s.imageWidth, s.imageWidthUnit, width);
  const double targetH = Target(s.imageHeight, s.imageHeightUnit, height);
  if (targetW <= 0 || targetH <= 0) return ResizePlan::kKeep;
  if (targetW == width && targetH == height) return ResizePlan::kKeep;
  if (s.imageResizeType == 1 && width < targetW && height < targetH) return ResizePlan::kKeep;
  double newW = targetW, newH = targetH;
  if (s.keepAspectRatio == 1 && height > 0 && width > 0) {
    // The longer side decides; the ratio is a single-precision number.
    if (width >= height) {
      const float ratio = static_cast<float>(width) / static_cast<float>(height);
      newH = std::round(static_cast<float>(static_cast<float>(targetW) / ratio));
    } else {
      const float ratio = static_cast<float>(height) / static_cast<float>(width);
      newW = std::round(static_cast<float>(static_cast<float>(targetH) / ratio));
    }
  }
  // A sliver of an image keeps at least one pixel on its short side.
  if (newW < 1) newW = 1;
  if (newH < 1) newH = 1;
  // A resize may ask for no side longer than the output format holds, for
  // no more pixels than kMaxResizePixels, and for no bitmap that the memory
  // at hand cannot hold: past that the file fails, with nothing written.
  // Within those, the filter's work is bounded too: a destination pixel
  // sums at most 7 source pixels per pass when the image grows, and a
  // shrinking pass sums each source pixel at most 6 times (its weight
  // tables, one row of weights per destination pixel, stay small as no
  // side passes kMaxSide).
  if (!(newW <= kMaxSide && newH <= kMaxSide && newW * newH <= static_cast<double>(kMaxResizePixels)))
    return ResizePlan::kFail;
  if (!DecodeFits(static_cast<unsigned>(newW), static_cast<unsigned>(newH), 4, false, true)) return ResizePlan::kFail;
  *newWidth = static_cast<int>(newW);
  *newHeight = static_cast<int>(newH);
  return ResizePlan::kRescale;
}

FIBITMAP* Resize(FIBITMAP* dib, int width, int height, const StepContext& ctx) {
  const Settings& s = ctx.settings;
  if (dib == nullptr) return dib;
  int newW = 0, newH = 0;
  const ResizePlan plan = PlanResize(s, width, height, &newW, &newH);
  if (plan == ResizePlan::kKeep) return dib;
  if (plan == ResizePlan::kFail) {
    FreeImage_Unload(dib);
    return nullptr;
  }
  const FREE_IMAGE_FILTER filter = ResizeFilter(s.imageResizeAlgorithm);
  FIBITMAP* scaled = FreeImageOnly() ? nullptr : RescaleExact(dib, newW, newH, filter);
  if (scaled != nullptr) {
    CountExactRescale();
    return Replace(dib, scaled);
  }
  return Replace(dib, FreeImage_Rescale(dib, newW, newH, filter));
}

}  // namespace tarnwick
