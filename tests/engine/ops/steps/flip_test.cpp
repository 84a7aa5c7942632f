// Flip: mirroring in place, for every depth the pipeline hands it.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace tarnwick {
namespace {

using FlipTest = test::StepTest;

TEST_F(FlipTest, OneFlipMovesEveryPixelAndTwoRestoreTheImage) {
  const struct { bool horizontal, vertical; } flips[] = {{true, false}, {false, true}, {true, true}};
  constexpr int kW = 7, kH = 5;  // odd sizes: the middle column and row stay
  for (int bpp : {8, 24, 32}) {
    for (const auto& f : flips) {
      SCOPED_TRACE("bpp " + std::to_string(bpp) + (f.horizontal ? " horizontal" : "") +
                   (f.vertical ? " vertical" : ""));
      FIBITMAP* original = test::MakePattern(kW, kH, bpp);
      FIBITMAP* dib = FreeImage_Clone(original);
      s.doImageFlipHorizontal = f.horizontal ? 1 : 0;
      s.doImageFlipVertical = f.vertical ? 1 : 0;
      Flip(dib, Ctx());
      ASSERT_EQ(test::SizeOf(dib).bpp, static_cast<unsigned>(bpp));
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const int fromX = f.horizontal ? kW - 1 - x : x, fromY = f.vertical ? kH - 1 - y : y;
          ASSERT_EQ(test::PixelBytes(dib, x, y), test::PixelBytes(original, fromX, fromY)) << x << "," << y;
        }
      // The pattern differs between mirrored places, so the flip moved them.
      EXPECT_FALSE(test::SamePixels(dib, original));
      Flip(dib, Ctx());
      EXPECT_TRUE(test::SamePixels(dib, original));
      FreeImage_Unload(dib);
      FreeImage_Unload(original);
    }
  }
}

TEST_F(FlipTest, OffLeavesTheImageAndNullPasses) {
  FIBITMAP* original = test::MakePattern(6, 4, 24);
  FIBITMAP* dib = FreeImage_Clone(original);
  Flip(dib, Ctx());  // the defaults flip nothing
  EXPECT_TRUE(test::SamePixels(dib, original));
  s.doImageFlipHorizontal = 1;
  s.doImageFlipVertical = 1;
  Flip(nullptr, Ctx());  // nothing to flip, and no fault
  FreeImage_Unload(dib);
  FreeImage_Unload(original);
}

}  // namespace
}  // namespace tarnwick
