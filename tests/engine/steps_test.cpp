/*
 * Unit tests for the image steps: rotation, resizing and its filter choice, flips, inversion,
 * greyscale and threshold, and the choice and conversion of the output depth. Each test gets a
 * fresh Settings filled by Defaults and a fresh RunContext. It sets only the fields its case needs
 * and passes both through Ctx. A step takes a FreeImage bitmap from the test-support pattern maker
 * and returns the bitmap to keep. That can be the very pointer it was given when the step is off
 * or has nothing to do. The test then unloads whatever came back.
 */
#include "engine/steps/step.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/formats.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

class StepsTest : public ::testing::Test {
 protected:
  // Every test starts from the Defaults filling of s and a default RunContext, so a step stays as
  // Defaults leaves it until the test sets its flags.
  void SetUp() override { Defaults(s, true, {}, 0); }
  // Ctx is called after the fields are set, so each call sees the values set just before it.
  StepContext Ctx() { return StepContext{s, run}; }
  struct Size {
    unsigned w, h, bpp;
  };
  // Reads width, height and bits per pixel in one go, so each expectation can pick the field it
  // needs.
  static Size SizeOf(FIBITMAP* dib) {
    return {FreeImage_GetWidth(dib), FreeImage_GetHeight(dib), FreeImage_GetBPP(dib)};
  }

  Settings s;
  RunContext run;
};

TEST_F(StepsTest, SimpleRotationEnlargesAndFillsCorners) {
  s.doImageRotation = 1;
  s.imageRotation = 90;
  // A 90-degree turn swaps the sides: 640x480 comes back as 480x640.
  FIBITMAP* dib = Rotate(test::MakePattern(640, 480, 24), Ctx());
  EXPECT_EQ(SizeOf(dib).w, 480u);
  EXPECT_EQ(SizeOf(dib).h, 640u);
  FreeImage_Unload(dib);

  // At 45 degrees a 100x100 square needs about 141 pixels per side (100 times the square root of
  // 2), hence the lower bound of 140. The uncovered corners take imageRotationBackColor, so pixel
  // (0,0) reads red 255, green 128, blue 0.
  s.imageRotation = 45;
  s.imageRotationBackColor = "FF8000";
  dib = Rotate(test::MakePattern(100, 100, 24), Ctx());
  EXPECT_GT(SizeOf(dib).w, 140u);
  const test::Pixel corner = test::PixelAt(dib, 0, 0);
  EXPECT_EQ(corner.r, 255);
  EXPECT_EQ(corner.g, 128);
  EXPECT_EQ(corner.b, 0);
  FreeImage_Unload(dib);
}

TEST_F(StepsTest, RotationEdges) {
  s.doImageRotation = 1;
  // Each of these angles leaves the bitmap alone and returns the same pointer, so only out is
  // unloaded.
  for (int angle : {0, 360, -90, 400}) {
    s.imageRotation = angle;
    FIBITMAP* in = test::MakePattern(64, 32, 24);
    FIBITMAP* out = Rotate(in, Ctx());
    EXPECT_EQ(out, in) << angle;
    FreeImage_Unload(out);
  }
  // Grey images turn as 24-bit ones; the advanced type keeps the size.
  s.imageRotation = 45;
  FIBITMAP* grey = Rotate(test::MakePattern(64, 32, 8), Ctx());
  EXPECT_EQ(SizeOf(grey).bpp, 24u);
  FreeImage_Unload(grey);
  // imageRotationType 1 keeps 640x480 for every angle tried, even 90, where the simple kind swaps
  // the sides.
  s.imageRotationType = 1;
  for (int angle : {1, 45, 90, 359}) {
    s.imageRotation = angle;
    FIBITMAP* out = Rotate(test::MakePattern(640, 480, 24), Ctx());
    EXPECT_EQ(SizeOf(out).w, 640u);
    EXPECT_EQ(SizeOf(out).h, 480u);
    FreeImage_Unload(out);
  }
  // A null bitmap passes through as null.
  EXPECT_EQ(Rotate(nullptr, Ctx()), nullptr);
}

TEST_F(StepsTest, ResizeSizes) {
  // Each row holds the source size, the target width and its unit, the target height and its unit,
  // keepAspectRatio, imageResizeType and the expected size. Unit 1 acts as a percentage (50 of
  // 640x480 gives 320x240) and unit 0 as pixels. With type 1, a 300x200 source under an 800x600
  // target is left alone, but 300x700 is resized.
  const struct {
    int srcW, srcH, w, wUnit, h, hUnit, keep, type, outW, outH;
  } cases[] = {
      {640, 480, 50, 1, 50, 1, 0, 0, 320, 240},
      {4000, 3000, 800, 0, 800, 0, 1, 0, 800, 600},
      {3000, 4000, 800, 0, 800, 0, 1, 0, 600, 800},
      {1001, 1000, 100, 0, 7, 0, 1, 0, 100, 100},
      {300, 200, 800, 0, 600, 0, 0, 1, 300, 200},  // large images only: left alone
      {300, 700, 800, 0, 600, 0, 0, 1, 800, 600},  // larger in one direction: resized
      {640, 480, 100, 0, 300, 0, 0, 0, 100, 300},
      {640, 480, 640, 0, 480, 0, 0, 0, 640, 480},
      {640, 480, 0, 0, 480, 0, 0, 0, 640, 480},  // a nonpositive target skips
      {640, 480, -5, 0, 480, 0, 0, 0, 640, 480},
      {640, 480, 100, 7, 480, 0, 0, 0, 640, 480},  // unknown unit: target 0
      {25, 25, 50, 1, 50, 1, 0, 0, 12, 12},        // 12.5 rounds to even
      {1000, 2, 10, 0, 10, 0, 1, 0, 10, 1},        // the short side keeps a pixel
  };
  // With keepAspectRatio set, the longer source side takes its own target and the other side
  // follows by the ratio. 1001x1000 into 100 by 7 gives a height of 99.9, rounded to 100. 1000x2
  // into 10 gives a height of 0.02, which is held at 1.
  for (const auto& c : cases) {
    s.doImageResize = 1;
    s.imageWidth = c.w;
    s.imageWidthUnit = static_cast<int8_t>(c.wUnit);
    s.imageHeight = c.h;
    s.imageHeightUnit = static_cast<int8_t>(c.hUnit);
    s.keepAspectRatio = static_cast<int8_t>(c.keep);
    s.imageResizeType = static_cast<int8_t>(c.type);
    FIBITMAP* out = Resize(test::MakePattern(c.srcW, c.srcH, 24), c.srcW, c.srcH, Ctx());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(SizeOf(out).w, static_cast<unsigned>(c.outW)) << c.srcW << "x" << c.srcH << " -> " << c.w;
    EXPECT_EQ(SizeOf(out).h, static_cast<unsigned>(c.outH)) << c.srcW << "x" << c.srcH << " -> " << c.w;
    FreeImage_Unload(out);
  }
}

TEST_F(StepsTest, ResizeFilters) {
  // Codes 0 to 5 map to six FreeImage filters in turn; 6 and -1 both fall back to FILTER_BICUBIC.
  const std::pair<int, FREE_IMAGE_FILTER> filters[] = {
      {0, FILTER_BOX},        {1, FILTER_BILINEAR}, {2, FILTER_BSPLINE}, {3, FILTER_BICUBIC},
      {4, FILTER_CATMULLROM}, {5, FILTER_LANCZOS3}, {6, FILTER_BICUBIC}, {-1, FILTER_BICUBIC},
  };
  for (const auto& [code, filter] : filters) EXPECT_EQ(ResizeFilter(code), filter) << code;
}

TEST_F(StepsTest, FlipsMovePixels) {
  FIBITMAP* dib = test::MakePattern(8, 4, 24);
  const test::Pixel topLeft = test::PixelAt(dib, 0, 0);
  const test::Pixel bottomRight = test::PixelAt(dib, 7, 3);
  s.doImageFlipHorizontal = 1;
  // Flip works on dib in place; on this 8x4 image the horizontal pass moves (0,0) to (7,0).
  Flip(dib, Ctx());
  EXPECT_EQ(test::PixelAt(dib, 7, 0).r, topLeft.r);
  EXPECT_EQ(test::PixelAt(dib, 7, 0).g, topLeft.g);
  s.doImageFlipVertical = 1;
  s.doImageFlipHorizontal = 0;
  // The vertical pass alone moves that pixel from (7,0) to (7,3).
  Flip(dib, Ctx());
  EXPECT_EQ(test::PixelAt(dib, 7, 3).r, topLeft.r);
  EXPECT_EQ(test::PixelAt(dib, 7, 3).g, topLeft.g);
  s.doImageFlipHorizontal = 1;
  Flip(dib, Ctx());  // both: a half turn back to the start
  // Before this call the image is a half turn from the start, so another half turn puts the
  // original bottom-right pixel back at (7,3).
  EXPECT_EQ(test::PixelAt(dib, 7, 3).r, bottomRight.r);
  EXPECT_EQ(test::PixelAt(dib, 7, 3).g, bottomRight.g);
  FreeImage_Unload(dib);
  // Flip must accept a null bitmap without touching anything.
  Flip(nullptr, Ctx());
}

// The steps are chained on one bitmap, each result feeding the next. Inversion keeps 24 bits,
// greyscale yields 8 bits with FIC_MINISBLACK, and a threshold of 128 reduces that to 1 bit.
TEST_F(StepsTest, ColourSteps) {
  FIBITMAP* dib = test::MakePattern(16, 16, 24);
  const test::Pixel before = test::PixelAt(dib, 5, 5);
  EXPECT_EQ(AdjustColours(dib, Ctx()), dib);  // off: untouched
  s.doImageColorCorrection = 1;
  s.imageInvert = 1;
  dib = AdjustColours(dib, Ctx());
  EXPECT_EQ(test::PixelAt(dib, 5, 5).r, 255 - before.r);
  EXPECT_EQ(test::PixelAt(dib, 5, 5).b, 255 - before.b);

  s.doImageGreyscale = 1;
  dib = Greyscale(dib, Ctx());
  EXPECT_EQ(FreeImage_GetBPP(dib), 8u);
  EXPECT_EQ(FreeImage_GetColorType(dib), FIC_MINISBLACK);

  s.doImageThreshold = 1;
  s.imageThreshold = 128;
  dib = Threshold(dib, Ctx());
  EXPECT_EQ(FreeImage_GetBPP(dib), 1u);
  FreeImage_Unload(dib);
}

TEST_F(StepsTest, ChooseDepth) {
  // For Targa the source depth is rounded up to 8, 16, 24 or 32: 9 becomes 16, 17 becomes 24, and
  // 48 is held at 32. pbm gives 1 even for a 24-bit source, while jpg and png keep the source
  // depth.
  const std::pair<int, int> tga[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {24, 24}, {32, 32}, {48, 32}};
  for (const auto& [source, depth] : tga) EXPECT_EQ(ChooseDepth("tga", source), depth) << source;
  EXPECT_EQ(ChooseDepth("pbm", 24), 1);
  EXPECT_EQ(ChooseDepth("jpg", 8), 8);
  EXPECT_EQ(ChooseDepth("png", 24), 24);
}

TEST_F(StepsTest, OutputDepthConversions) {
  run.outputExtension = "tga";
  const struct {
    int depth;
    unsigned bpp;
    FREE_IMAGE_COLOR_TYPE type;
  } cases[] = {{1, 1, FIC_MINISBLACK}, {4, 4, FIC_PALETTE}, {8, 8, FIC_PALETTE},
               {16, 16, FIC_RGB},      {24, 24, FIC_RGB},   {32, 32, FIC_RGBALPHA}};
  // Each requested depth in the Targa table converts a 24-bit pattern to that many bits per pixel.
  for (const auto& c : cases) {
    run.outputDepth = c.depth;
    FIBITMAP* out = ConvertToOutputDepth(test::MakePattern(32, 32, 24), Ctx());
    ASSERT_NE(out, nullptr) << c.depth;
    EXPECT_EQ(FreeImage_GetBPP(out), c.bpp) << c.depth;
    FreeImage_Unload(out);
  }
  // 16 bits are 5-5-5 for Targa and 5-6-5 elsewhere.
  run.outputDepth = 16;
  FIBITMAP* tga16 = ConvertToOutputDepth(test::MakePattern(8, 8, 24), Ctx());
  EXPECT_EQ(FreeImage_GetGreenMask(tga16), FI16_555_GREEN_MASK);
  FreeImage_Unload(tga16);
  run.outputExtension = "bmp";
  FIBITMAP* bmp16 = ConvertToOutputDepth(test::MakePattern(8, 8, 24), Ctx());
  EXPECT_EQ(FreeImage_GetGreenMask(bmp16), FI16_565_GREEN_MASK);
  FreeImage_Unload(bmp16);
  // JPEG's 8 bits are greyscale, Targa's a quantised palette.
  run.outputExtension = "jpg";
  run.outputDepth = 8;
  FIBITMAP* jpg8 = ConvertToOutputDepth(test::MakePattern(8, 8, 24), Ctx());
  EXPECT_EQ(FreeImage_GetColorType(jpg8), FIC_MINISBLACK);
  FreeImage_Unload(jpg8);
  // Depths outside the table fail the file.
  run.outputDepth = 7;
  EXPECT_EQ(ConvertToOutputDepth(test::MakePattern(8, 8, 24), Ctx()), nullptr);
  // The automatic depth follows the source as loaded, not the steps.
  run.outputExtension = "tga";
  run.autoDepth = true;
  run.sourceDepth = 24;
  FIBITMAP* colour = test::MakePattern(8, 8, 24);
  // The threshold leaves a 1-bit bitmap. With autoDepth set, the depth comes from run.sourceDepth,
  // 24, is written into run.outputDepth, and the bitmap is raised to 24 bits.
  FIBITMAP* fromOneBit = ConvertToOutputDepth(FreeImage_Threshold(colour, 100), Ctx());
  // FreeImage_Threshold returns a new bitmap, so the colour pattern is unloaded on its own.
  FreeImage_Unload(colour);
  EXPECT_EQ(run.outputDepth, 24);
  EXPECT_EQ(FreeImage_GetBPP(fromOneBit), 24u);
  FreeImage_Unload(fromOneBit);
}

}  // namespace
}  // namespace tarnwick
