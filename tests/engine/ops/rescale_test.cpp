// The parallel rescaler against FreeImage_Rescale: the same bytes for all
// six filters, for 8-bit grey, 24-bit and 32-bit bitmaps, shrinking and
// growing along either side or both, and whatever the number of threads.
#include "engine/ops/rescale.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "support/fixtures.h"

namespace tarnwick {

// While set, the small no-throw allocation of the row rescaler's own object
// (one pointer wide) fails, as it may when memory runs out.
std::atomic<bool> gRefusePointerSized{false};

}  // namespace tarnwick

// Otherwise the ordinary allocation, so that the matching delete (a
// sanitizer's too) frees it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (tarnwick::gRefusePointerSized.load() && size == sizeof(void*)) return nullptr;
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace tarnwick {
namespace {

using test::Textured;

std::string Bytes(FIBITMAP* dib) {
  if (dib == nullptr) return "(none)";
  std::string s = std::to_string(FreeImage_GetWidth(dib)) + "x" + std::to_string(FreeImage_GetHeight(dib)) + "x" +
                  std::to_string(FreeImage_GetBPP(dib)) + ":";
  for (unsigned y = 0; y < FreeImage_GetHeight(dib); ++y)
    s.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(dib, static_cast<int>(y))), FreeImage_GetLine(dib));
  if (const RGBQUAD* palette = FreeImage_GetPalette(dib))
    s.append(reinterpret_cast<const char*>(palette), FreeImage_GetColorsUsed(dib) * sizeof(RGBQUAD));
  s += std::to_string(FreeImage_GetDotsPerMeterX(dib));
  return s;
}

TEST(RescaleTest, SameBytesAsFreeImage) {
  const FREE_IMAGE_FILTER filters[] = {FILTER_BOX,     FILTER_BILINEAR,   FILTER_BSPLINE,
                                       FILTER_BICUBIC, FILTER_CATMULLROM, FILTER_LANCZOS3};
  const struct {
    int srcW, srcH, dstW, dstH;
  } sizes[] = {
      {97, 61, 31, 20},   // shrink both
      {40, 30, 113, 77},  // grow both
      {64, 48, 20, 48},   // shrink across only
      {64, 48, 64, 101},  // grow down only
      {50, 50, 20, 90},   // shrink across, grow down
      {30, 70, 80, 21},   // grow across, shrink down
      {1, 40, 3, 13},     // a column
      {45, 1, 7, 1},      // a row
      {300, 200, 7, 5},   // a wide filter window
  };
  for (const int bpp : {8, 24, 32}) {
    for (const auto& size : sizes) {
      FIBITMAP* src = Textured(size.srcW, size.srcH, bpp);
      FreeImage_SetDotsPerMeterX(src, 3937);
      for (const FREE_IMAGE_FILTER filter : filters) {
        SCOPED_TRACE(testing::Message() << bpp << " bits, " << size.srcW << "x" << size.srcH << " to " << size.dstW
                                        << "x" << size.dstH << ", filter " << filter);
        FIBITMAP* reference = FreeImage_Rescale(src, size.dstW, size.dstH, filter);
        const std::string expected = Bytes(reference);
        FreeImage_Unload(reference);
        for (const unsigned threads : {1u, 3u, 0u}) {
          FIBITMAP* own = RescaleExact(src, size.dstW, size.dstH, filter, threads);
          ASSERT_NE(own, nullptr);
          EXPECT_TRUE(Bytes(own) == expected) << threads << " threads";
          FreeImage_Unload(own);
        }
      }
      FreeImage_Unload(src);
    }
  }
}

TEST(RescaleTest, LeavesOtherKindsToFreeImage) {
  FIBITMAP* colourPalette = FreeImage_Allocate(20, 20, 8);
  FreeImage_GetPalette(colourPalette)[3].rgbRed = 200;
  FIBITMAP* mono = FreeImage_Allocate(20, 20, 1);
  FIBITMAP* rgb16 = FreeImage_AllocateT(FIT_RGB16, 20, 20, 48);
  FIBITMAP* plain = Textured(20, 20, 24);
  for (FIBITMAP* dib : {colourPalette, mono, rgb16}) EXPECT_EQ(RescaleExact(dib, 10, 10, FILTER_BOX), nullptr);
  // The same size is FreeImage's copy, not a filter pass.
  EXPECT_EQ(RescaleExact(plain, 20, 20, FILTER_BOX), nullptr);
  EXPECT_EQ(RescaleExact(plain, 0, 10, FILTER_BOX), nullptr);
  for (FIBITMAP* dib : {colourPalette, mono, rgb16, plain}) FreeImage_Unload(dib);
}

size_t Threads() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A row rescaler whose last allocation fails starts no helper thread (one
// would wait for bands forever, on state nobody owns); one that is made
// rescales and ends its thread.
TEST(RescaleTest, RowStreamRescalerThatCannotBeMadeStartsNoThread) {
  const size_t before = Threads();
  gRefusePointerSized.store(true);
  RowStreamRescaler* refused = RowStreamRescaler::Create(64, 48, 24, 20, 15, FILTER_BILINEAR);
  gRefusePointerSized.store(false);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(Threads(), before);
  delete refused;

  FIBITMAP* src = Textured(64, 48, 24);
  RowStreamRescaler* rescaler = RowStreamRescaler::Create(64, 48, 24, 20, 15, FILTER_BILINEAR);
  ASSERT_NE(rescaler, nullptr);
  for (unsigned first = 0; first < 48; first += rescaler->BandRows()) {
    const unsigned count = std::min(rescaler->BandRows(), 48 - first);
    uint8_t* const* rows = rescaler->NextBand();
    for (unsigned i = 0; i < count; ++i)
      std::memcpy(rows[i], FreeImage_GetScanLine(src, static_cast<int>(47 - first - i)), 64 * 3);
    rescaler->BandFilled(first, count);
  }
  FIBITMAP* streamed = rescaler->Finish();
  delete rescaler;
  EXPECT_EQ(Threads(), before);
  FIBITMAP* expected = FreeImage_Rescale(src, 20, 15, FILTER_BILINEAR);
  EXPECT_TRUE(Bytes(streamed) == Bytes(expected));
  for (FIBITMAP* dib : {src, streamed, expected}) FreeImage_Unload(dib);
}

}  // namespace
}  // namespace tarnwick
