// The marker walk over a JPEG, before anything is decoded: the size,
// components, blocks, scans and segments it finds, the metadata segments
// FreeImage's reader would look at, and what it refuses for its cost.
#include "engine/codec/jpeg_inspect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tarnwick {
namespace {

JpegFacts Inspect(const std::string& bytes) {
  return InspectJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(JpegInspectTest, WhatTheWalkFinds) {
  const std::string baseline = test::FlatJpeg(20, 10, false);
  const struct {
    const char* name;
    std::string bytes;
    unsigned width, height;
    int components;
    uint64_t blocks;
    int scans, segments;
    bool multiScan;
  } cases[] = {
      // Quantization table, frame, two Huffman tables, scan.
      {"baseline grey", baseline, 20, 10, 1, 3 * 2, 1, 5, false},
      {"progressive grey", test::FlatJpeg(20, 10, true), 20, 10, 1, 3 * 2, 1, 5, true},
      {"three components in four scans", test::ClaimJpeg(64, 32, 3, 4, 8), 64, 32, 3, 3 * 8 * 4, 4, 6, true},
      {"stray bytes after the start", test::AfterStart(baseline, "ab\xFE"), 20, 10, 1, 3 * 2, 1, 5, false},
      {"not a JPEG", "GIF89a and more", 0, 0, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JpegFacts facts = Inspect(c.bytes);
    EXPECT_EQ(facts.width, c.width);
    EXPECT_EQ(facts.height, c.height);
    EXPECT_EQ(facts.pixels, uint64_t{c.width} * c.height);
    EXPECT_EQ(ClaimedPixels(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), facts.pixels);
    EXPECT_EQ(facts.components, c.components);
    EXPECT_EQ(facts.blocks, c.blocks);
    EXPECT_EQ(facts.scans, c.scans);
    EXPECT_EQ(facts.segments, c.segments);
    EXPECT_EQ(facts.multiScan, c.multiScan);
    EXPECT_FALSE(facts.refused);
  }
}

// The Exif and JFIF segments the reader looks at, in file order: for a
// file of one scan only those before the scan, for several all of them; a
// segment cut by the end of the file has its signature noted, not its
// payload.
TEST(JpegInspectTest, MetadataSegmentsWhereTheReaderLooks) {
  const std::string exif = test::ExifSegment(6, 3, "");
  const std::string jfxx = test::JfxxSegment("thumbnail");
  const auto beforeEnd = [](const std::string& jpeg, const std::string& segment) {
    return jpeg.substr(0, jpeg.size() - 2) + segment + "\xFF\xD9";
  };
  const size_t first = 2 + 4, second = 2 + exif.size() + 4;
  const std::string baseline = test::FlatJpeg(16, 16, false);
  const std::string progressive = test::FlatJpeg(16, 16, true);
  const size_t afterScan = progressive.size() - 2 + 4;
  const struct {
    const char* name;
    std::string bytes;
    std::vector<JpegFacts::Segment> metadata;
    std::vector<size_t> signatures;
  } cases[] = {
      {"Exif then JFIF",
       test::AfterStart(baseline, exif + jfxx),
       {{true, first, exif.size() - 4}, {false, second, jfxx.size() - 4}},
       {first, second}},
      {"one scan, Exif after it", beforeEnd(baseline, exif), {}, {}},
      {"several scans, Exif after them",
       beforeEnd(progressive, exif),
       {{true, afterScan, exif.size() - 4}},
       {afterScan}},
      {"Exif cut by the end", test::AfterStart(baseline, exif).substr(0, first + 10), {}, {first}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JpegFacts facts = Inspect(c.bytes);
    ASSERT_EQ(facts.metadata.size(), c.metadata.size());
    for (size_t i = 0; i < c.metadata.size(); ++i) {
      EXPECT_EQ(facts.metadata[i].exif, c.metadata[i].exif);
      EXPECT_EQ(facts.metadata[i].offset, c.metadata[i].offset);
      EXPECT_EQ(facts.metadata[i].length, c.metadata[i].length);
    }
    EXPECT_EQ(facts.signatures, c.signatures);
  }
}

// What the walk refuses for its cost, before anything is allocated: a file
// of several scans whose scans times pixels pass the bound, and a file of
// a costly size that holds less than a bit per block. The same sizes with
// one scan fewer, or with the bytes an honest file spends, pass.
TEST(JpegInspectTest, CostBoundsOfTheMarkerWalk) {
  const uint64_t blocks = uint64_t{1000} * 1000;  // 8000 by 8000, grey
  const size_t honest = static_cast<size_t>(blocks / 8);
  const int allowed = static_cast<int>(kMaxScanPixels / (uint64_t{8000} * 8000));
  const struct {
    const char* name;
    std::string bytes;
    bool tooLarge;
  } cases[] = {
      {"scans up to the bound", test::ClaimJpeg(8000, 8000, 1, allowed, honest), false},
      {"scans past the bound", test::ClaimJpeg(8000, 8000, 1, allowed + 1, honest), true},
      {"a bit per block", test::ClaimJpeg(8000, 8000, 1, 1, honest), false},
      {"less than a bit per block", test::ClaimJpeg(8000, 8000, 1, 1, honest / 2), true},
      {"250 MP in a few hundred bytes", test::ClaimJpeg(15800, 15800, 3, 4, 200), true},
      {"a small picture cut short", test::ClaimJpeg(640, 480, 3, 1, 10), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JpegFacts facts = Inspect(c.bytes);
    EXPECT_EQ(facts.tooLarge, c.tooLarge);
    EXPECT_EQ(facts.refused, c.tooLarge);
    EXPECT_TRUE(facts.multiScan);
  }
}

}  // namespace
}  // namespace tarnwick
