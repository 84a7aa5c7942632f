// The loader against FreeImage's own JPEG reader: for a varied corpus made
// here, the bitmap (pixels, depth, palette, resolution, thumbnail) and the
// Targa file written from it are the same bytes whether the direct decoder
// or FreeImage's reader decodes, with or without a scratch, and the same as
// FreeImage_Load with JPEG_ACCURATE | JPEG_EXIFROTATE for well-formed files.
// The limits on bytes and on the pixels a header claims are checked before
// anything is decoded.
#include "engine/codec/image_io.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/codec/load_scratch.h"
#include "engine/codec/memory_budget.h"
#include "support/fixtures.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::AfterStart;
using test::ExifSegment;
using test::JfxxSegment;
using test::Textured;

// The bytes FreeImage's writer for fif gives for dib.
std::string SavedBytes(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, int flags) {
  FIMEMORY* mem = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(fif, dib, mem, flags);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(mem, &data, &size);
  std::string bytes(reinterpret_cast<char*>(data), size);
  FreeImage_CloseMemory(mem);
  return bytes;
}

std::string Jpeg(int width, int height, int bpp, int flags) {
  FIBITMAP* dib = Textured(width, height, bpp);
  std::string bytes = SavedBytes(dib, FIF_JPEG, flags);
  FreeImage_Unload(dib);
  return bytes;
}

// Restart markers every MCU row, through the codec library's own tool.
std::string WithRestarts(const std::string& jpeg, const std::string& dir) {
  test::WriteFile(dir + "/plain.jpg", jpeg);
  const auto r = test::RunProgram("jpegtran", {"-restart", "1", dir + "/plain.jpg"});
  // The tool must have made what the cases rely on: a JPEG with a restart
  // interval (DRI) and restart markers in its scan.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 2), "\xFF\xD8");
  EXPECT_NE(r.out.find("\xFF\xDD"), std::string::npos) << "no restart interval";
  EXPECT_NE(r.out.find("\xFF\xD0"), std::string::npos) << "no restart marker";
  return r.out;
}

// CMYK, which only FreeImage's reader decodes.
std::string Cmyk(const std::string& dir) {
  test::WriteFile(dir + "/rgb.jpg", Jpeg(40, 30, 24, 90));
  const auto r = test::RunProgram("convert", {dir + "/rgb.jpg", "-colorspace", "CMYK", dir + "/cmyk.jpg"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string bytes = test::ReadFile(dir + "/cmyk.jpg");
  // Four components in the frame header (baseline SOF0): CMYK indeed.
  const size_t frame = bytes.find("\xFF\xC0");
  EXPECT_NE(frame, std::string::npos);
  EXPECT_EQ(frame == std::string::npos || frame + 9 >= bytes.size() ? -1 : bytes[frame + 9], 4);
  return bytes;
}

std::string TargaOf(FIBITMAP* dib) { return dib == nullptr ? "(none)" : SavedBytes(dib, FIF_TARGA, 0); }

// Everything of a loaded bitmap that a later step or the writer can see.
std::string Describe(FIBITMAP* dib) {
  if (dib == nullptr) return "(none)";
  std::string d = std::to_string(FreeImage_GetWidth(dib)) + "x" + std::to_string(FreeImage_GetHeight(dib)) + "x" +
                  std::to_string(FreeImage_GetBPP(dib)) + " dpm " + std::to_string(FreeImage_GetDotsPerMeterX(dib)) +
                  "," + std::to_string(FreeImage_GetDotsPerMeterY(dib)) + " colour " +
                  std::to_string(FreeImage_GetColorType(dib));
  FIBITMAP* thumb = FreeImage_GetThumbnail(dib);
  d += thumb == nullptr ? " no thumbnail" : " thumbnail " + TargaOf(thumb).substr(12, 6);
  return d;
}

struct Loaded {
  std::string described, targa, saved;
};

// The bitmap as loaded, its Targa bytes from FreeImage's writer into
// memory, and the file SaveImage writes from it.
Loaded Load(const std::string& path, bool freeImageOnly, LoadScratch* scratch) {
  UseFreeImageOnly(freeImageOnly);
  FIBITMAP* dib = LoadJpeg(path, scratch);
  UseFreeImageOnly(false);
  Loaded l{Describe(dib), TargaOf(dib), "(none)"};
  const std::string saved = path + ".tga";
  if (dib != nullptr && SaveImage(dib, FIF_TARGA, saved, 0)) l.saved = test::ReadFile(saved);
  if (dib != nullptr) FreeImage_Unload(dib);
  return l;
}

class ImageIoTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(ImageIoTest, DirectDecodeGivesFreeImagesBytes) {
  const std::string colour = Jpeg(61, 47, 24, 90);
  const std::string thumbnail = Jpeg(40, 30, 24, 75);
  const std::string greyThumbnail = Jpeg(40, 30, 8, 75);
  const std::string photo = AfterStart(Jpeg(150, 100, 24, 92 | JPEG_SUBSAMPLING_420), ExifSegment(1, 3, thumbnail));
  const std::string progressive = Jpeg(99, 71, 24, 85 | JPEG_PROGRESSIVE);
  // Past the decoder's first 1 MiB block, where it gives back the input's
  // pages as it reads on: in the coded image itself, and in segments
  // before a small one.
  const auto past1MiB = [](std::string bytes) {
    EXPECT_GT(bytes.size(), size_t{1} << 20);
    return bytes;
  };
  std::string padding;
  for (int i = 0; i < 17; ++i) padding += test::JpegSegment(0xE5, std::string(65533, static_cast<char>('a' + i)));
  const struct {
    const char* name;
    std::string bytes;
    bool wellFormed;  // FreeImage_Load itself may read it
    bool thumbnail;   // the Targa file carries a thumbnail
  } cases[] = {
      {"colour 4:2:0 with Exif thumbnail", photo, true, true},
      {"colour 4:2:2", Jpeg(64, 48, 24, 90 | JPEG_SUBSAMPLING_422), true, false},
      {"colour 4:4:4", Jpeg(33, 17, 24, 95 | JPEG_SUBSAMPLING_444), true, false},
      {"colour 4:1:1", Jpeg(37, 29, 24, 80 | JPEG_SUBSAMPLING_411), true, false},
      {"grey", Jpeg(45, 39, 8, 90), true, false},
      {"grey with a colour thumbnail", AfterStart(Jpeg(45, 39, 8, 90), ExifSegment(1, 3, thumbnail)), true, false},
      {"grey with a grey thumbnail", AfterStart(Jpeg(45, 39, 8, 90), ExifSegment(1, 3, greyThumbnail)), true, true},
      {"progressive", progressive, true, false},
      {"progressive grey", Jpeg(50, 70, 8, 85 | JPEG_PROGRESSIVE), true, false},
      {"progressive with Exif thumbnail", AfterStart(progressive, ExifSegment(1, 3, thumbnail)), true, true},
      {"JFIF thumbnail", AfterStart(colour, JfxxSegment(thumbnail)), true, true},
      {"Exif then JFIF thumbnail", AfterStart(colour, ExifSegment(1, 3, greyThumbnail) + JfxxSegment(thumbnail)), true,
       true},
      {"restart markers", WithRestarts(Jpeg(80, 64, 24, 90), dir.path()), true, false},
      {"1 by 37", Jpeg(1, 37, 24, 90), true, false},
      {"53 by 1", Jpeg(53, 1, 24, 90), true, false},
      {"1 by 1 grey", Jpeg(1, 1, 8, 90), true, false},
      {"turned 90 with thumbnail", AfterStart(colour, ExifSegment(6, 3, thumbnail)), true, false},
      {"turned 180", AfterStart(colour, ExifSegment(3, 3, "")), true, false},
      {"mirrored with thumbnail", AfterStart(colour, ExifSegment(2, 3, thumbnail)), true, true},
      {"turned by a LONG", AfterStart(colour, ExifSegment(8, 4, "")), true, false},
      {"mirrored by a LONG", AfterStart(colour, ExifSegment(4, 4, thumbnail)), true, true},
      {"truncated", photo.substr(0, photo.size() * 2 / 3), true, true},
      {"truncated progressive", progressive.substr(0, progressive.size() / 2), true, false},
      {"CMYK", Cmyk(dir.path()), true, false},
      {"coded image past 1 MiB", past1MiB(Jpeg(1200, 900, 24, 100 | JPEG_SUBSAMPLING_444)), true, false},
      {"segments past 1 MiB", past1MiB(AfterStart(colour, padding)), true, false},
      {"not a JPEG", "GIF89a and more", true, false},
  };
  LoadScratch scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "in.jpg";
    test::WriteFile(path, c.bytes);
    const FastPathCounts before = FastPathsTaken();
    const Loaded direct = Load(path, false, nullptr);
    const Loaded reused = Load(path, false, &scratch);
    const Loaded reference = Load(path, true, nullptr);
    // Every 8-bit YCbCr or grey file, whole or cut, took the direct path
    // twice; the others (and the reference) FreeImage's reader.
    const bool covered = std::string(c.name) != "CMYK" && std::string(c.name) != "not a JPEG";
    EXPECT_EQ(FastPathsTaken().directDecodes - before.directDecodes, covered ? 2u : 0u);
    EXPECT_EQ(direct.described, reference.described);
    EXPECT_TRUE(direct.targa == reference.targa);
    EXPECT_TRUE(reused.targa == reference.targa);
    EXPECT_TRUE(direct.saved == reference.targa);
    EXPECT_TRUE(reused.saved == reference.targa);
    if (c.wellFormed) {
      FIBITMAP* own = FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_ACCURATE | JPEG_EXIFROTATE);
      EXPECT_EQ(Describe(own), reference.described);
      EXPECT_TRUE(TargaOf(own) == reference.targa);
      if (own != nullptr) FreeImage_Unload(own);
    }
    // The footer's extension area offset: set only when a thumbnail is written.
    if (reference.targa != "(none)") {
      EXPECT_EQ(reference.targa.substr(reference.targa.size() - 26, 4) != std::string(4, '\0'), c.thumbnail);
    }
  }
}

TEST_F(ImageIoTest, MalformedExifGivesNothingAndNoFault) {
  const std::string colour = Jpeg(32, 24, 24, 90);
  const std::string thumbnail = Jpeg(16, 12, 24, 75);
  const std::string good = ExifSegment(6, 3, thumbnail);
  const size_t tiff = 4 + 6;  // marker, length and signature
  auto patched = [&](size_t at, const std::string& with) {
    return std::string(good).replace(tiff + at, with.size(), with);
  };
  const struct {
    const char* name;
    std::string segment;
    bool turned;
  } cases[] = {
      {"first directory past the end", patched(4, std::string("\xF0\xFF\0\0", 4)), false},
      {"huge entry count", patched(8, "\xFF\xFF"), false},
      {"second directory past the end", patched(22, std::string("\xF0\xFF\0\0", 4)), true},
      {"huge thumbnail offset", patched(26 + 2 + 12 + 8, std::string("\xFF\xFF\xFF\x7F", 4)), true},
      {"thumbnail offset and length wrapping", patched(26 + 2 + 12 + 8, std::string("\xFF\xFF\xFF\xFF", 4)), true},
      {"huge thumbnail length", patched(26 + 2 + 24 + 8, std::string("\xFF\xFF\0\0", 4)), true},
      {"thumbnail that is no JPEG", patched(26 + 2 + 36 + 4, "XXXX"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "in.jpg";
    test::WriteFile(path, AfterStart(colour, c.segment));
    const Loaded direct = Load(path, false, nullptr);
    const Loaded reference = Load(path, true, nullptr);
    EXPECT_EQ(direct.described, reference.described);
    EXPECT_TRUE(direct.targa == reference.targa);
    EXPECT_EQ(direct.described.substr(0, 5), c.turned ? "24x32" : "32x24");
    EXPECT_NE(direct.described.find("no thumbnail"), std::string::npos);
  }
}

TEST_F(ImageIoTest, SegmentAndScanLimits) {
  const std::string small = Jpeg(16, 16, 24, 90);
  const std::string progressive = Jpeg(16, 16, 24, 90 | JPEG_PROGRESSIVE);
  const size_t sos = progressive.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  // An empty scan: one component, the DC band, first pass.
  const std::string emptyScan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
  auto scans = [&](int extra) {
    std::string s;
    for (int i = 0; i < extra; ++i) s += emptyScan;
    return progressive.substr(0, progressive.size() - 2) + s + "\xFF\xD9";
  };
  auto segments = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::string("\xFF\xE5\x00\x02", 4);
    return AfterStart(small, s);
  };
  const JpegFacts plain = InspectJpeg(reinterpret_cast<const uint8_t*>(progressive.data()), progressive.size());
  ASSERT_GT(plain.scans, 1);
  const struct {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"segments up to the limit", segments(kMaxJpegSegments - 20), true},
      {"segments past the limit", segments(kMaxJpegSegments), false},
      {"scans up to the limit", scans(kMaxJpegScans - plain.scans), true},
      {"scans past the limit", scans(kMaxJpegScans - plain.scans + 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "in.jpg";
    test::WriteFile(path, c.bytes);
    for (const bool freeImageOnly : {false, true}) {
      const Loaded l = Load(path, freeImageOnly, nullptr);
      EXPECT_EQ(l.described.substr(0, 8), c.loads ? "16x16x24" : "(none)");
    }
  }
}

TEST_F(ImageIoTest, HugeClaimedSizeIsRefusedBeforeDecoding) {
  EXPECT_EQ(LoadJpeg(test::HugeClaimJpeg(dir / "bomb.jpg")), nullptr);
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

// A quantization table whose values spell an Exif segment's start
// (0xFF 0xE1, a length, "Exif\0\0") is image data: a file that FreeImage's
// reader decodes (RGB here) comes out as the codec library's own tool
// decodes it, the table untouched.
TEST_F(ImageIoTest, SignaturesInsideOtherSegmentsAreImageData) {
  FIBITMAP* picture = Textured(48, 32, 24);
  ASSERT_TRUE(FreeImage_Save(FIF_PPMRAW, picture, (dir / "in.ppm").c_str(), 0));
  FreeImage_Unload(picture);
  const auto made = test::RunProgram("cjpeg", {"-rgb", "-quality", "90", dir / "in.ppm"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::string bytes = made.out;
  const size_t dqt = bytes.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  // Table values from the tenth on, in the table every component uses.
  const std::string pattern(
      "\xFF\xE1\x00\x10"
      "Exif\x00\x00",
      10);
  ASSERT_EQ(bytes[dqt + 4] & 0x0F, 0);
  bytes.replace(dqt + 5 + 10, pattern.size(), pattern);
  const std::string path = dir / "rgb.jpg";
  test::WriteFile(path, bytes);
  const auto reference = test::RunProgram("djpeg", {"-ppm", path});
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  test::WriteFile(dir / "reference.ppm", reference.out);
  FIBITMAP* expected = FreeImage_Load(FIF_PPM, (dir / "reference.ppm").c_str(), 0);
  ASSERT_NE(expected, nullptr);
  for (const bool freeImageOnly : {false, true}) {
    SCOPED_TRACE(freeImageOnly ? "FreeImage only" : "direct where covered");
    UseFreeImageOnly(freeImageOnly);
    FIBITMAP* loaded = LoadJpeg(path);
    UseFreeImageOnly(false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(TargaOf(loaded), TargaOf(expected));
    FreeImage_Unload(loaded);
  }
  FreeImage_Unload(expected);
  EXPECT_EQ(test::ReadFile(path), bytes);
}

// An 18-megapixel progressive photo, as cameras and editors write them
// (ten scans), stays well inside every bound and loads.
TEST_F(ImageIoTest, LargeProgressivePhotosStayInside) {
  const std::string path = test::MakeJpeg(dir / "photo.jpg", 5184, 3456, 24, 90 | JPEG_PROGRESSIVE);
  const std::string bytes = test::ReadFile(path);
  const JpegFacts facts = InspectJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_FALSE(facts.refused);
  EXPECT_TRUE(facts.multiScan);
  EXPECT_GE(facts.scans, 10);
  EXPECT_LE(facts.pixels * static_cast<uint64_t>(facts.scans) * 4, kMaxScanPixels);
  EXPECT_GE(uint64_t{bytes.size()} * 8, 16 * facts.blocks);
  LoadStatus status = LoadStatus::kTooLarge;
  FIBITMAP* loaded = LoadJpeg(path, nullptr, nullptr, &status);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(status, LoadStatus::kLoaded);
  EXPECT_EQ(Describe(loaded).substr(0, 12), "5184x3456x24");
  FreeImage_Unload(loaded);
}

// Why a file is not loaded: the loader says it, for each path.
TEST_F(ImageIoTest, LoadStatusNamesTheReason) {
  test::WriteFile(dir / "empty.jpg", "");
  test::WriteFile(dir / "text.jpg", "not a picture at all");
  test::WriteFile(dir / "bomb.jpg", test::ClaimJpeg(15800, 15800, 3, 4, 200));
  ASSERT_EQ(mkdir((dir / "folder.jpg").c_str(), 0755), 0);
  const struct {
    const char* name;
    LoadStatus status;
  } cases[] = {
      {"missing.jpg", LoadStatus::kUnreadable}, {"folder.jpg", LoadStatus::kUnreadable},
      {"empty.jpg", LoadStatus::kNotJpeg},      {"text.jpg", LoadStatus::kNotJpeg},
      {"bomb.jpg", LoadStatus::kTooLarge},
  };
  for (const bool freeImageOnly : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      LoadStatus status = LoadStatus::kLoaded;
      UseFreeImageOnly(freeImageOnly);
      FIBITMAP* loaded = LoadJpeg(dir / c.name, nullptr, nullptr, &status);
      UseFreeImageOnly(false);
      EXPECT_EQ(loaded, nullptr);
      EXPECT_EQ(status, c.status);
    }
  }
}

// Runs body in a child process whose address space may grow by `room`
// bytes beyond what it has mapped; the child's exit status is body's
// result.
int UnderAddressLimit(uint64_t room, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    unsigned long long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%llu", &pages) != 1) _exit(100);
    std::fclose(statm);
    const rlim_t limit = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + room;
    const struct rlimit as { limit, limit };
    if (setrlimit(RLIMIT_AS, &as) != 0) _exit(101);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// Where the address space is short: a progressive file whose bitmap and
// coefficients do not fit is refused as too large before the codec
// allocates them, and fits when there is room; a decode too small to be
// checked that still runs out of memory says too large too, on both
// decoding paths, never "not a JPEG".
TEST_F(ImageIoTest, MemoryShortfallsReadAsTooLarge) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not run under an address-space limit";
#endif
  const std::string progressive = dir / "progressive.jpg";
  test::WriteFile(progressive, test::FlatJpeg(12000, 8000, true));
  const std::string baseline = dir / "baseline.jpg";
  test::WriteFile(baseline, test::FlatJpeg(6000, 5000, false));
  const uint64_t needed = BitmapBytes(12000, 8000, 1) + CoefficientBytes(12000, 8000, 1);
  const auto load = [](const std::string& path, bool freeImageOnly) {
    return [path, freeImageOnly] {
      UseFreeImageOnly(freeImageOnly);
      LoadStatus status = LoadStatus::kLoaded;
      FIBITMAP* dib = LoadJpeg(path, nullptr, nullptr, &status);
      if (dib != nullptr) {
        // The flat grey level, in the middle of the picture.
        const bool flat = FreeImage_GetBPP(dib) == 8 && FreeImage_GetScanLine(dib, 100)[100] == 128;
        FreeImage_Unload(dib);
        return flat ? 0 : 1;
      }
      return 10 + static_cast<int>(status);
    };
  };
  const int tooLarge = 10 + static_cast<int>(LoadStatus::kTooLarge);
  EXPECT_EQ(UnderAddressLimit(needed / 2, load(progressive, false)), tooLarge);
  EXPECT_EQ(UnderAddressLimit(needed / 2, load(progressive, true)), tooLarge);
  EXPECT_EQ(UnderAddressLimit(needed + (uint64_t{256} << 20), load(progressive, false)), 0);
  ASSERT_LT(BitmapBytes(6000, 5000, 1), kUncheckedDecodeBytes);
  EXPECT_EQ(UnderAddressLimit(uint64_t{12} << 20, load(baseline, false)), tooLarge);
  EXPECT_EQ(UnderAddressLimit(uint64_t{12} << 20, load(baseline, true)), tooLarge);
  EXPECT_EQ(UnderAddressLimit(uint64_t{256} << 20, load(baseline, true)), 0);
}

uint64_t MappedBytes() {
  unsigned long long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A worker's scratch keeps its memory from file to file, but gives back
// what one large file needed once the next needs far less.
TEST_F(ImageIoTest, ScratchGivesBackWhatALargeFileNeeded) {
  test::WriteFile(dir / "large.jpg", test::FlatJpeg(12000, 8000, false));
  const std::string small = test::MakeJpeg(dir / "small.jpg", 64, 48);
  LoadScratch scratch;
  const uint64_t before = MappedBytes();
  FIBITMAP* large = LoadJpeg(dir / "large.jpg", &scratch);
  ASSERT_NE(large, nullptr);
  FreeImage_Unload(large);
  const uint64_t bitmap = BitmapBytes(12000, 8000, 1);
  // A sanitizer's allocator maps memory of its own as it goes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr bool kMappingsTell = false;
#else
  constexpr bool kMappingsTell = true;
#endif
  if (kMappingsTell) EXPECT_GE(MappedBytes(), before + bitmap);
  EXPECT_GE(scratch.Held(), bitmap);
  for (int i = 0; i < 2; ++i) {
    FIBITMAP* next = LoadJpeg(small, &scratch);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(next), 64u);
    FreeImage_Unload(next);
    if (kMappingsTell) EXPECT_LT(MappedBytes(), before + bitmap / 4);
    EXPECT_LT(scratch.Held(), uint64_t{8} << 20);
  }
}

}  // namespace
}  // namespace tarnwick
