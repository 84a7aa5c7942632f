// The metadata reader: the orientation and thumbnail of an Exif segment,
// read as FreeImage's reader reads them but with every offset checked, and
// which segment's thumbnail and orientation win in a file.
#include "engine/codec/exif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/test_support.h"

namespace tarnwick {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(ExifTest, OrientationAndThumbnailOfOneSegment) {
  const std::string thumbnail = "0123456789";
  // The segment's payload: from the signature on.
  const auto payload = [](const std::string& segment) { return segment.substr(4); };
  const std::string good = payload(test::ExifSegment(6, 3, thumbnail));
  const size_t tiff = 6;  // after "Exif\0\0"
  const auto patched = [&](size_t at, const std::string& with) {
    return std::string(good).replace(tiff + at, with.size(), with);
  };
  const std::string bigEndian = std::string("Exif\0\0MM\0*\0\0\0\x08\0\x01", 16) +
                                std::string("\x01\x12\0\x03\0\0\0\x01\0\x03\0\0", 12) + std::string(4, '\0');
  const struct {
    const char* name;
    std::string payload;
    int orientation;
    bool thumbnail;
  } cases[] = {
      {"SHORT orientation with a thumbnail", good, 6, true},
      {"LONG orientation", payload(test::ExifSegment(8, 4, "")), 8, false},
      {"big-endian", bigEndian, 3, false},
      {"orientation of another type", payload(test::ExifSegment(5, 1, "")), 0, false},
      {"neither byte order", patched(0, "XX"), -1, false},
      {"cut before the first directory", good.substr(0, tiff + 6), -1, false},
      {"first directory past the end", patched(4, std::string("\xF0\xFF\0\0", 4)), -1, false},
      {"huge entry count", patched(8, "\xFF\xFF"), -1, false},
      {"second directory past the end", patched(22, std::string("\xF0\xFF\0\0", 4)), 6, false},
      {"huge thumbnail offset", patched(26 + 2 + 12 + 8, std::string("\xFF\xFF\xFF\x7F", 4)), 6, false},
      {"thumbnail offset and length wrapping", patched(26 + 2 + 12 + 8, std::string("\xFF\xFF\xFF\xFF", 4)), 6, false},
      {"huge thumbnail length", patched(26 + 2 + 24 + 8, std::string("\xFF\xFF\0\0", 4)), 6, false},
      // The reader does not decode the thumbnail: the loader does.
      {"thumbnail that is no JPEG", patched(26 + 2 + 36 + 4, "XXXX"), 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExifFindings found = ReadExif(Bytes(c.payload), c.payload.size());
    EXPECT_EQ(found.orientation, c.orientation);
    EXPECT_EQ(found.setsThumbnail, c.thumbnail);
    if (c.thumbnail) {
      ASSERT_LE(found.thumbnailOffset + found.thumbnailLength, c.payload.size());
      EXPECT_EQ(c.payload.substr(found.thumbnailOffset, found.thumbnailLength).size(), thumbnail.size());
    }
  }
  const ExifFindings found = ReadExif(Bytes(good), good.size());
  EXPECT_EQ(good.substr(found.thumbnailOffset, found.thumbnailLength), thumbnail);
}

// Over the segments the walk found: each in file order may replace the
// thumbnail, the last orientation wins, and a JFIF extension of another
// type carries no thumbnail.
TEST(ExifTest, TheLastSegmentWins) {
  const std::string jpeg = test::FlatJpeg(16, 16, false);
  const std::string a = "thumbnail A", b = "thumbnail B";
  const struct {
    const char* name;
    std::string segments;
    int orientation;
    std::string thumbnail;  // empty: none
  } cases[] = {
      {"Exif, then JFIF", test::ExifSegment(6, 3, a) + test::JfxxSegment(b), 6, b},
      {"JFIF, then Exif", test::JfxxSegment(b) + test::ExifSegment(3, 3, a), 3, a},
      {"two orientations", test::ExifSegment(6, 3, "") + test::ExifSegment(8, 3, ""), 8, ""},
      {"JFIF extension of another type", test::JpegSegment(0xE0, std::string("JFXX\0\x13", 6) + b), 0, ""},
      {"none", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = test::AfterStart(jpeg, c.segments);
    const JpegFacts facts = InspectJpeg(Bytes(bytes), bytes.size());
    const JpegMetadata m = ReadJpegMetadata(Bytes(bytes), facts);
    EXPECT_EQ(m.orientation, c.orientation);
    EXPECT_EQ(m.hasThumbnail, !c.thumbnail.empty());
    if (m.hasThumbnail) EXPECT_EQ(bytes.substr(m.thumbnailOffset, m.thumbnailLength), c.thumbnail);
  }
}

}  // namespace
}  // namespace tarnwick
