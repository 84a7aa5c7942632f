// Rotate: the simple type grows to hold the turned image, the advanced type
// keeps the size.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace tarnwick {
namespace {

using RotateTest = test::StepTest;

TEST_F(RotateTest, SimpleRotationEnlargesAndFillsCorners) {
  s.doImageRotation = 1;
  s.imageRotation = 90;
  FIBITMAP* dib = Rotate(test::MakePattern(640, 480, 24), Ctx());
  EXPECT_EQ(test::SizeOf(dib).w, 480u);
  EXPECT_EQ(test::SizeOf(dib).h, 640u);
  FreeImage_Unload(dib);

  s.imageRotation = 45;
  s.imageRotationBackColor = "FF8000";
  dib = Rotate(test::MakePattern(100, 100, 24), Ctx());
  EXPECT_GT(test::SizeOf(dib).w, 140u);
  const test::Pixel corner = test::PixelAt(dib, 0, 0);
  EXPECT_EQ(corner.r, 255);
  EXPECT_EQ(corner.g, 128);
  EXPECT_EQ(corner.b, 0);
  FreeImage_Unload(dib);
}

TEST_F(RotateTest, RotationEdges) {
  s.doImageRotation = 1;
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
  EXPECT_EQ(test::SizeOf(grey).bpp, 24u);
  FreeImage_Unload(grey);
  s.imageRotationType = 1;
  for (int angle : {1, 45, 90, 359}) {
    s.imageRotation = angle;
    FIBITMAP* out = Rotate(test::MakePattern(640, 480, 24), Ctx());
    EXPECT_EQ(test::SizeOf(out).w, 640u);
    EXPECT_EQ(test::SizeOf(out).h, 480u);
    FreeImage_Unload(out);
  }
  EXPECT_EQ(Rotate(nullptr, Ctx()), nullptr);
}

}  // namespace
}  // namespace tarnwick
