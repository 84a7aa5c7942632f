// AdjustColours: brightness, contrast, gamma and inversion.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace tarnwick {
namespace {

using AdjustColoursTest = test::StepTest;

// While the step is off, AdjustColours must return the same pointer and leave the pixels equal to
// the clone taken before the call.
TEST_F(AdjustColoursTest, OffLeavesTheImageAndInvertMakesANegative) {
  FIBITMAP* dib = test::MakePattern(16, 16, 24);
  // The clone keeps the starting pixels, so the check after inversion can compare against them
  // once dib has been replaced by the step's result.
  FIBITMAP* original = FreeImage_Clone(dib);
  EXPECT_EQ(AdjustColours(dib, Ctx()), dib);  // off: untouched
  EXPECT_TRUE(test::SamePixels(dib, original));
  s.doImageColorCorrection = 1;
  s.imageInvert = 1;
  dib = AdjustColours(dib, Ctx());
  ASSERT_NE(dib, nullptr);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const test::Pixel before = test::PixelAt(original, x, y), after = test::PixelAt(dib, x, y);
      // The check uses Near, not exact equality; a channel of 200 must come out near 55, and the
      // streamed coordinates name the failing pixel.
      ASSERT_TRUE(test::Near(after, {255 - before.r, 255 - before.g, 255 - before.b})) << x << "," << y;
    }
  FreeImage_Unload(dib);
  FreeImage_Unload(original);
}

}  // namespace
}  // namespace tarnwick
