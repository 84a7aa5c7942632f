// Greyscale and Threshold, checked by the pixels they make.
#include <gtest/gtest.h>

#include <vector>

#include "support/fixtures.h"

namespace tarnwick {
namespace {

using GreyscaleTest = test::StepTest;

// One row of colours, one pixel each, as a 24-bit bitmap.
FIBITMAP* Row(const std::vector<test::Pixel>& colours) {
  // FI_RGBA_* give each channel's byte place in a FreeImage pixel, so the colours land right
  // whatever the platform's byte order.
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(colours.size()), 1, 24);
  BYTE* line = FreeImage_GetScanLine(dib, 0);
  for (size_t x = 0; x < colours.size(); ++x) {
    line[3 * x + FI_RGBA_RED] = static_cast<BYTE>(colours[x].r);
    line[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(colours[x].g);
    line[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(colours[x].b);
  }
  return dib;
}

// The expected greys are worked through the weights. For example, (40, 90, 140) gives 8.504 +
// 64.368 + 10.108 = 82.98, which rounds to 83. Pure red gives 54.213, which rounds to 54.
TEST_F(GreyscaleTest, GreyIsTheLuminanceOfEachColour) {
  // Rec. 709 weights, rounded: 0.2126 R + 0.7152 G + 0.0722 B.
  const struct {
    test::Pixel colour;
    int grey;
  } cases[] = {{{0, 0, 0}, 0},    {{255, 255, 255}, 255}, {{255, 0, 0}, 54},     {{0, 255, 0}, 182},
               {{0, 0, 255}, 18}, {{40, 90, 140}, 83},    {{128, 128, 128}, 128}};
  std::vector<test::Pixel> colours;
  for (const auto& c : cases) colours.push_back(c.colour);
  s.doImageGreyscale = 1;
  FIBITMAP* dib = Greyscale(Row(colours), Ctx());
  ASSERT_NE(dib, nullptr);
  ASSERT_EQ(FreeImage_GetBPP(dib), 8u);
  // The result must be a true 8-bit greyscale bitmap, not a palette image that happens to hold
  // greys.
  ASSERT_EQ(FreeImage_GetColorType(dib), FIC_MINISBLACK);
  for (size_t x = 0; x < colours.size(); ++x) {
    BYTE index = 0;
    ASSERT_TRUE(FreeImage_GetPixelIndex(dib, static_cast<unsigned>(x), 0, &index));
    EXPECT_EQ(index, cases[x].grey) << test::Show(cases[x].colour);
    // Index and grey are the same number only because the palette runs from 0 to 255 in order.
    EXPECT_EQ(FreeImage_GetPalette(dib)[index].rgbRed, index);  // the palette is the grey ramp
  }
  FreeImage_Unload(dib);

  // When the step is off, it must hand back the same pointer rather than a copy.
  s.doImageGreyscale = 0;
  FIBITMAP* colour = Row(colours);
  EXPECT_EQ(Greyscale(colour, Ctx()), colour);  // off: untouched
  FreeImage_Unload(colour);
}

// A colour is judged by its luminance, not its channels. Red (54) is black at level 128 while
// green (182) is white. Grey 127 is black and 128 is white, so the level itself counts as white.
TEST_F(GreyscaleTest, ThresholdMakesBlackBelowTheLevelAndWhiteFromIt) {
  // Greys around the level, and colours whose luminance lies on either side.
  const std::vector<test::Pixel> colours = {{127, 127, 127}, {128, 128, 128}, {129, 129, 129}, {0, 0, 0},
                                            {255, 255, 255}, {255, 0, 0},     {0, 255, 0}};
  // One flag per colour above: 1 where the pixel must come out white.
  const int white[] = {0, 1, 1, 0, 1, 0, 1};
  s.doImageThreshold = 1;
  s.imageThreshold = 128;
  FIBITMAP* dib = Threshold(Row(colours), Ctx());
  ASSERT_NE(dib, nullptr);
  // The result is 1-bit, so the shade is read through the palette instead of assuming which index
  // is white.
  ASSERT_EQ(FreeImage_GetBPP(dib), 1u);
  const RGBQUAD* palette = FreeImage_GetPalette(dib);
  for (size_t x = 0; x < colours.size(); ++x) {
    BYTE index = 0;
    ASSERT_TRUE(FreeImage_GetPixelIndex(dib, static_cast<unsigned>(x), 0, &index));
    const int level = white[x] ? 255 : 0;
    EXPECT_EQ(palette[index].rgbRed, level) << test::Show(colours[x]);
    EXPECT_EQ(palette[index].rgbGreen, level) << test::Show(colours[x]);
    EXPECT_EQ(palette[index].rgbBlue, level) << test::Show(colours[x]);
  }
  FreeImage_Unload(dib);

  // Level 0 makes everything white.
  s.imageThreshold = 0;
  // Every luminance is at least 0, so level 0 turns every pixel white.
  dib = Threshold(Row(colours), Ctx());
  for (size_t x = 0; x < colours.size(); ++x) {
    BYTE index = 0;
    FreeImage_GetPixelIndex(dib, static_cast<unsigned>(x), 0, &index);
    EXPECT_EQ(FreeImage_GetPalette(dib)[index].rgbRed, 255) << x;
  }
  FreeImage_Unload(dib);
}

// Greyscale runs first, so Threshold sees the luminances 18 and 182. At level 100 blue goes black
// and green goes white.
TEST_F(GreyscaleTest, GreyscaleThenThresholdAsThePipelineRunsThem) {
  s.doImageGreyscale = 1;
  s.doImageThreshold = 1;
  s.imageThreshold = 100;
  // Pure blue is dark (18), pure green light (182).
  FIBITMAP* dib = Threshold(Greyscale(Row({{0, 0, 255}, {0, 255, 0}}), Ctx()), Ctx());
  ASSERT_NE(dib, nullptr);
  ASSERT_EQ(FreeImage_GetBPP(dib), 1u);
  BYTE left = 0, right = 0;
  FreeImage_GetPixelIndex(dib, 0, 0, &left);
  FreeImage_GetPixelIndex(dib, 1, 0, &right);
  EXPECT_EQ(FreeImage_GetPalette(dib)[left].rgbRed, 0);
  EXPECT_EQ(FreeImage_GetPalette(dib)[right].rgbRed, 255);
  FreeImage_Unload(dib);
  // A null bitmap passes through both steps as null.
  EXPECT_EQ(Greyscale(nullptr, Ctx()), nullptr);
  EXPECT_EQ(Threshold(nullptr, Ctx()), nullptr);
}

}  // namespace
}  // namespace tarnwick
