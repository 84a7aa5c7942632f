// ConvertToOutputDepth and the automatic depth.
#include <gtest/gtest.h>

#include "core/formats.h"

#include "support/fixtures.h"

namespace tarnwick {
namespace {

using OutputDepthTest = test::StepTest;

TEST_F(OutputDepthTest, ChooseDepth) {
  // For Targa the source depth rounds up to the next of 8, 16, 24 and 32, and 48 is capped at 32.
  const std::pair<int, int> tga[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {24, 24}, {32, 32}, {48, 32}};
  for (const auto& [source, depth] : tga) EXPECT_EQ(ChooseDepth("tga", source), depth) << source;
  EXPECT_EQ(ChooseDepth("pbm", 24), 1);
  EXPECT_EQ(ChooseDepth("jpg", 8), 8);
  EXPECT_EQ(ChooseDepth("png", 24), 24);
}

// The Targa table: each requested depth must give exactly that many bits per pixel.
TEST_F(OutputDepthTest, OutputDepthConversions) {
  run.outputExtension = "tga";
  const struct {
    int depth;
    unsigned bpp;
    FREE_IMAGE_COLOR_TYPE type;
  } cases[] = {{1, 1, FIC_MINISBLACK}, {4, 4, FIC_PALETTE}, {8, 8, FIC_PALETTE},
               {16, 16, FIC_RGB},      {24, 24, FIC_RGB},   {32, 32, FIC_RGBALPHA}};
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
  FIBITMAP* fromOneBit = ConvertToOutputDepth(FreeImage_Threshold(colour, 100), Ctx());
  FreeImage_Unload(colour);
  EXPECT_EQ(run.outputDepth, 24);
  EXPECT_EQ(FreeImage_GetBPP(fromOneBit), 24u);
  FreeImage_Unload(fromOneBit);
}

}  // namespace
}  // namespace tarnwick
