// Resize: the new size from the settings, and the filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/codec/image_io.h"
#include "support/fixtures.h"

namespace tarnwick {
namespace {

using ResizeTest = test::StepTest;

TEST_F(ResizeTest, ResizeSizes) {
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
    EXPECT_EQ(test::SizeOf(out).w, static_cast<unsigned>(c.outW)) << c.srcW << "x" << c.srcH << " -> " << c.w;
    EXPECT_EQ(test::SizeOf(out).h, static_cast<unsigned>(c.outH)) << c.srcW << "x" << c.srcH << " -> " << c.w;
    FreeImage_Unload(out);
  }
}

// An 8 by 8 grey image, its left half at 60 and its right half at 190,
// enlarged to 32 by 32 with each "Image Resize Algorithm": the row across
// the edge.
std::vector<int> EnlargedEdge(test::StepTest& t, int algorithm) {
  FIBITMAP* dib = test::Plain(8, 8, {60, 60, 60}, 24);
  for (int y = 0; y < 8; ++y)
    for (int x = 4; x < 8; ++x) {
      BYTE* p = FreeImage_GetScanLine(dib, y) + 3 * x;
      p[0] = p[1] = p[2] = 190;
    }
  t.s.doImageResize = 1;
  t.s.imageWidth = 32;
  t.s.imageHeight = 32;
  t.s.imageResizeAlgorithm = static_cast<int8_t>(algorithm);
  FIBITMAP* out = Resize(dib, 8, 8, t.Ctx());
  std::vector<int> row;
  if (out == nullptr) return row;
  EXPECT_EQ(test::SizeOf(out).w, 32u);
  for (int x = 0; x < 32; ++x) row.push_back(test::PixelAt(out, x, 16).r);
  FreeImage_Unload(out);
  return row;
}

TEST_F(ResizeTest, EachAlgorithmHasItsOwnFilter) {
  std::vector<std::vector<int>> rows;
  for (int algorithm = 0; algorithm <= 5; ++algorithm) {
    rows.push_back(EnlargedEdge(*this, algorithm));
    ASSERT_EQ(rows.back().size(), 32u) << algorithm;
    // Far from the edge every filter keeps the two levels.
    EXPECT_EQ(rows.back().front(), 60) << algorithm;
    EXPECT_EQ(rows.back().back(), 190) << algorithm;
  }
  // Six algorithms, six different results.
  EXPECT_EQ(std::set<std::vector<int>>(rows.begin(), rows.end()).size(), 6u);
  const auto levels = [](const std::vector<int>& row) { return std::set<int>(row.begin(), row.end()); };
  // Box repeats pixels: only the two levels.
  EXPECT_EQ(levels(rows[0]), (std::set<int>{60, 190}));
  // Bilinear (1) and B-spline (2) blend without leaving the range of the
  // input; Catmull-Rom (4) and Lanczos (5) sharpen, overshooting on both
  // sides of the edge.
  for (int algorithm : {1, 2}) {
    EXPECT_GT(levels(rows[algorithm]).size(), 2u) << algorithm;
    EXPECT_GE(*levels(rows[algorithm]).begin(), 60) << algorithm;
    EXPECT_LE(*levels(rows[algorithm]).rbegin(), 190) << algorithm;
  }
  for (int algorithm : {4, 5}) {
    EXPECT_LT(*levels(rows[algorithm]).begin(), 60) << algorithm;
    EXPECT_GT(*levels(rows[algorithm]).rbegin(), 190) << algorithm;
  }
  // Codes without an algorithm resize as the default, Bicubic (3).
  for (int code : {6, -1, 100}) EXPECT_EQ(EnlargedEdge(*this, code), rows[3]) << code;
}

// Each "Image Resize Algorithm" gives exactly FreeImage_Rescale's pixels
// with its own filter, growing and shrinking, on the fast rescaler and on
// FreeImage's: a noisy picture tells every filter from every other, so a
// code mapped to a neighbour's filter fails.
TEST_F(ResizeTest, EachAlgorithmIsFreeImagesFilter) {
  const FREE_IMAGE_FILTER filters[] = {FILTER_BOX,        FILTER_BILINEAR, FILTER_BSPLINE, FILTER_BICUBIC,
                                       FILTER_CATMULLROM, FILTER_LANCZOS3, FILTER_BICUBIC};
  FIBITMAP* noisy = FreeImage_Allocate(23, 17, 24);
  uint32_t seed = 3;
  for (int y = 0; y < 17; ++y) {
    BYTE* line = FreeImage_GetScanLine(noisy, y);
    for (int x = 0; x < 23 * 3; ++x) line[x] = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 23);
  }
  s.doImageResize = 1;
  s.keepAspectRatio = 0;
  const struct { int width, height; } sizes[] = {{41, 29}, {9, 7}};
  for (const bool freeImageOnly : {false, true}) {
    for (const auto& size : sizes) {
      for (int code = 0; code <= 6; ++code) {
        SCOPED_TRACE(testing::Message() << "code " << code << " to " << size.width << "x" << size.height
                                        << (freeImageOnly ? " FreeImage only" : ""));
        s.imageWidth = size.width;
        s.imageHeight = size.height;
        s.imageResizeAlgorithm = static_cast<int8_t>(code);
        UseFreeImageOnly(freeImageOnly);
        FIBITMAP* resized = Resize(FreeImage_Clone(noisy), 23, 17, Ctx());
        UseFreeImageOnly(false);
        ASSERT_NE(resized, nullptr);
        for (int other = 0; other <= 5; ++other) {
          FIBITMAP* expected = FreeImage_Rescale(noisy, size.width, size.height, filters[other]);
          EXPECT_EQ(test::SamePixels(resized, expected), filters[other] == filters[code]) << "filter " << other;
          FreeImage_Unload(expected);
        }
        FreeImage_Unload(resized);
      }
    }
  }
  FreeImage_Unload(noisy);
}

}  // namespace
}  // namespace tarnwick
