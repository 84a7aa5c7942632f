// Reading JPEG input: the limits on bytes and on the pixels a header
// claims, checked before anything is decoded.
#include "engine/image_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace tarnwick {
namespace {

class ImageIoTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(ImageIoTest, HugeClaimedSizeIsRefusedBeforeDecoding) {
  // A tiny JPEG whose frame header claims 65500 by 65500 pixels.
  std::string bytes = test::ReadFile(test::MakeJpeg(dir / "small.jpg", 16, 16));
  const size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  bytes[sof + 5] = bytes[sof + 7] = '\xFF';
  bytes[sof + 6] = bytes[sof + 8] = '\xDC';
  test::WriteFile(dir / "bomb.jpg", bytes);
  EXPECT_EQ(LoadJpeg(dir / "bomb.jpg"), nullptr);
}

TEST_F(ImageIoTest, FilesAboveTheByteLimitAreRefusedUnread) {
  // A small JPEG with a sparse tail of zeros after its end marker: it
  // decodes, unless the tail takes the file past kMaxInputBytes, when
  // reading it whole would cost more memory than any photo needs.
  const std::string jpg = test::MakeJpeg(dir / "tail.jpg", 16, 16);
  ASSERT_EQ(truncate(jpg.c_str(), 1 << 20), 0);
  FIBITMAP* loaded = LoadJpeg(jpg);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(loaded), 16u);
  FreeImage_Unload(loaded);
  ASSERT_EQ(truncate(jpg.c_str(), static_cast<off_t>(kMaxInputBytes + 1)), 0);
  EXPECT_EQ(LoadJpeg(jpg), nullptr);
}

TEST_F(ImageIoTest, HugeClaimedSizeIsFoundPastBytesTheDecoderSkips) {
  const std::string small = test::ReadFile(test::MakeJpeg(dir / "small.jpg", 16, 16));
  const size_t sof = small.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // A frame header that claims 16000 by 16000 pixels, just above the limit:
  // directly, after stray bytes that the decoder skips with a warning (one
  // such byte hid the header from the check and let the whole bitmap be
  // decoded), and after markers without a length: a stuffed 0xFF 0x00, a
  // restart, and unknown ones that the decoder is let past (the conversion
  // fuzzer's input: 0xFF 0x32 read as a segment of 0xFF32 bytes jumped over
  // the frame header).
  std::string bomb = small;
  bomb[sof + 5] = bomb[sof + 7] = '\x3E';
  bomb[sof + 6] = bomb[sof + 8] = '\x80';
  const struct {
    const char* name;
    std::string before;  // inserted before the frame header
  } cases[] = {
      {"direct", ""},
      {"stray", std::string("\x00", 1)},
      {"strays", "ab\xFE"},
      {"stuffed", std::string("\xFF\x00", 2)},
      {"restart", "\xFF\xD3"},
      {"unknown", "\xFF\x32\xFF\x32"},
      {"reserved", "\xFF\xF0\xFF\xFF"},
      {"dhp", "\xFF\xDE\x7F\xFF"},
      {"short segment", std::string("\xFF\xE5\x00\x01", 4)},
  };
  for (const auto& c : cases) {
    const std::string path = dir / (std::string(c.name) + ".jpg");
    test::WriteFile(path, bomb.substr(0, sof) + c.before + bomb.substr(sof));
    FIBITMAP* loaded = LoadJpeg(path);
    EXPECT_EQ(loaded, nullptr) << c.name;
    if (loaded != nullptr) FreeImage_Unload(loaded);
  }
  // The same stray byte before an honest frame header still decodes.
  test::WriteFile(dir / "fine.jpg", small.substr(0, sof) + std::string("\x00", 1) + small.substr(sof));
  FIBITMAP* fine = LoadJpeg(dir / "fine.jpg");
  ASSERT_NE(fine, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(fine), 16u);
  FreeImage_Unload(fine);
}

}  // namespace
}  // namespace tarnwick
