// AdjustColours: brightness, contrast, gamma and inversion.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace tarnwick {
namespace {

using AdjustColoursTest = test::StepTest;

TEST_F(AdjustColoursTest, OffLeavesTheImageAndInvertMakesANegative) {
  FIBITMAP* dib = test::MakePattern(16, 16, 24);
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
      ASSERT_TRUE(test::Near(after, {255 - before.r, 255 - before.g, 255 - before.b})) << x << "," << y;
    }
  FreeImage_Unload(dib);
  FreeImage_Unload(original);
}

// Brightness, contrast and gamma each move a pixel as FreeImage's
// adjustment does (contrast about 128, then brightness as a factor, then
// gamma, rounded once), and together in that order: values worked out by
// hand, so that swapped or lost settings show.
TEST_F(AdjustColoursTest, BrightnessContrastAndGammaOnPixels) {
  const struct {
    const char* name;
    int brightness, contrast;
    float gamma;
    int from, to;
  } cases[] = {
      {"brighter by half", 50, 0, 1.0f, 100, 150},
      {"darker by a quarter", -25, 0, 1.0f, 200, 150},
      {"brightness stops at white", 50, 0, 1.0f, 200, 255},
      {"contrast up by half", 0, 50, 1.0f, 100, 86},
      {"contrast up above the middle", 0, 50, 1.0f, 200, 236},
      {"contrast down by half", 0, -50, 1.0f, 0, 64},
      {"gamma 2", 0, 0, 2.0f, 64, 128},
      {"gamma 0.5", 0, 0, 0.5f, 128, 64},
      {"contrast, then brightness", 50, 50, 1.0f, 100, 129},
      {"all three", 20, 20, 2.0f, 100, 170},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.doImageColorCorrection = 1;
    s.imageBrightness = c.brightness;
    s.imageContrast = c.contrast;
    s.imageGamma = c.gamma;
    s.imageInvert = 0;
    FIBITMAP* dib = test::Plain(4, 4, {c.from, c.from, c.from}, 24);
    dib = AdjustColours(dib, Ctx());
    ASSERT_NE(dib, nullptr);
    EXPECT_TRUE(test::Near(test::PixelAt(dib, 1, 2), {c.to, c.to, c.to})) << test::Show(test::PixelAt(dib, 1, 2));
    FreeImage_Unload(dib);
  }
}

}  // namespace
}  // namespace tarnwick
