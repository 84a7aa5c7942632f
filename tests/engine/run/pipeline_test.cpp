#include "engine/run/pipeline.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats.h"
#include "engine/codec/image_io.h"
#include "engine/codec/load_scratch.h"
#include "engine/ops/drawing.h"
#include "engine/run/streamed.h"
#include "platform/files.h"
#include "support/fixtures.h"

namespace tarnwick {
namespace {

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Defaults(s, true, {}, 0);
    test::PrepareTargaRun(run, dir.path());
  }
  void TearDown() override { UseStreamedPath(true); }  // a case may turn it off
  bool Convert(const std::string& input) {
    run.inputPath = input;
    if (run.autoDepth) run.outputDepth = 0;
    return ConvertOne(s, run);
  }
  static FIBITMAP* Load(const std::string& path, FREE_IMAGE_FORMAT fif, int flags = 0) {
    return FreeImage_Load(fif, path.c_str(), flags);
  }

  test::TempDir dir;
  Settings s;
  RunContext run;
};

TEST_F(PipelineTest, PlainRunWritesTheDecodedPixels) {
  const std::string jpg = test::MakeJpeg(dir / "photo.jpg", 123, 77);
  ASSERT_TRUE(Convert(jpg));
  EXPECT_EQ(run.outputPath, dir / "photo.tga");
  EXPECT_EQ(run.outputDepth, 24);
  EXPECT_EQ(run.sourceDepth, 24);
  FIBITMAP* decoded = Load(jpg, FIF_JPEG, JPEG_ACCURATE);
  FIBITMAP* written = Load(run.outputPath, FIF_TARGA);
  ASSERT_NE(written, nullptr);
  EXPECT_TRUE(test::SamePixels(decoded, written));
  // Uncompressed 24-bit Targa: image type 2, 24 bits per pixel.
  const std::string bytes = test::ReadFile(run.outputPath);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[16], 24);
  EXPECT_GE(bytes.size(), 18u + 123u * 77u * 3u);
  FreeImage_Unload(decoded);
  FreeImage_Unload(written);
  // No temporary file is left beside the output.
  EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"photo.jpg", "photo.tga"}));
}

TEST_F(PipelineTest, Depths) {
  const std::string colour = test::MakeJpeg(dir / "c.jpg", 64, 48);
  const std::string grey = test::MakeJpeg(dir / "g.jpg", 64, 48, 8);
  const struct {
    const std::string* input;
    int depth;
    int writtenBpp;
    int tgaType;  // 1 colour-mapped, 2 true colour, 3 grey
  } cases[] = {{&grey, 0, 8, 1}, {&colour, 0, 24, 2}, {&colour, 16, 16, 2}, {&colour, 32, 32, 2}, {&colour, 8, 8, 1}};
  for (const auto& c : cases) {
    run.autoDepth = c.depth == 0;
    run.outputDepth = c.depth;
    ASSERT_TRUE(Convert(*c.input)) << c.depth;
    const std::string bytes = test::ReadFile(run.outputPath);
    EXPECT_EQ(bytes[2], c.tgaType) << c.depth;
    FIBITMAP* written = Load(run.outputPath, FIF_TARGA);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(static_cast<int>(FreeImage_GetBPP(written)), c.writtenBpp) << c.depth;
    if (c.depth == 32) {
      for (int x = 0; x < 64; x += 9) EXPECT_EQ(FreeImage_GetScanLine(written, 10)[x * 4 + FI_RGBA_ALPHA], 255);
    }
    if (c.depth == 16) {
      EXPECT_EQ(FreeImage_GetGreenMask(written), FI16_555_GREEN_MASK);
    }
    if (c.depth == 8 && c.input == &colour) {
      EXPECT_EQ(FreeImage_GetColorType(written), FIC_PALETTE);
    }
    FreeImage_Unload(written);
  }
}

TEST_F(PipelineTest, ExifOrientationComesOutUpright) {
  const std::string plain = test::MakeJpeg(dir / "plain.jpg", 80, 40);
  test::WriteFile(dir / "turned.jpg", test::WithExifOrientation(test::ReadFile(plain), 6));
  s.filenameMask = "%filename%_%width%x%height%.%ext%";
  ASSERT_TRUE(Convert(dir / "turned.jpg"));
  EXPECT_EQ(run.outputPath, dir / "turned_40x80.tga");
  FIBITMAP* written = Load(run.outputPath, FIF_TARGA);
  EXPECT_EQ(FreeImage_GetWidth(written), 40u);
  EXPECT_EQ(FreeImage_GetHeight(written), 80u);
  FreeImage_Unload(written);
}

// Every orientation comes out as FreeImage's own Exif rotation turns it.
TEST_F(PipelineTest, EveryExifOrientationMatchesTheLibrarysTurn) {
  const std::string plain = test::ReadFile(test::MakeJpeg(dir / "plain.jpg", 24, 16));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string input = dir / ("o" + std::to_string(orientation) + ".jpg");
    test::WriteFile(input, test::WithExifOrientation(plain, orientation));
    ASSERT_TRUE(Convert(input)) << orientation;
    FIBITMAP* expected = Load(input, FIF_JPEG, JPEG_ACCURATE | JPEG_EXIFROTATE);
    FIBITMAP* written = Load(run.outputPath, FIF_TARGA);
    ASSERT_NE(written, nullptr) << orientation;
    EXPECT_EQ(FreeImage_GetWidth(written), orientation >= 5 ? 16u : 24u) << orientation;
    EXPECT_TRUE(test::SamePixels(expected, written)) << orientation;
    FreeImage_Unload(expected);
    FreeImage_Unload(written);
  }
}

// Exif segments that FreeImage's Exif reader follows far outside the file
// (a crash): a first directory that claims 65535 entries (the segment the
// conversion fuzzer found) and a thumbnail whose offset and size wrap
// around 32 bits. The picture converts, turned where the orientation can
// be read.
TEST_F(PipelineTest, MalformedExifIsNeverFollowedOutsideTheFile) {
  const auto le16 = [](uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
  };
  const auto le32 = [&](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  const auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
    return le16(tag) + le16(type) + le32(1) + le32(value);
  };
  const auto segment = [&](const std::string& tiff) {
    const std::string payload = std::string("Exif\0\0", 6) + "II*" + std::string(1, '\0') + le32(8) + tiff;
    const size_t length = payload.size() + 2;
    return std::string("\xFF\xE1") + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + payload;
  };
  const struct {
    const char* name;
    std::string tiff;  // after the TIFF header, whose first directory is at 8
    unsigned width, height;
  } cases[] = {
      {"entries", std::string(18, '\xFF'), 24, 16},
      {"thumbnail",
       le16(1) + entry(0x0112, 3, 6) + le32(26) +  // orientation 6, then the thumbnail's directory at 26
           le16(2) + entry(0x0201, 4, 0xFFFFFFF0) + entry(0x0202, 4, 0x20) + le32(0),
       16, 24},
  };
  const std::string plain = test::ReadFile(test::MakeJpeg(dir / "plain.jpg", 24, 16));
  for (const auto& c : cases) {
    const std::string input = dir / (std::string(c.name) + ".jpg");
    test::WriteFile(input, plain.substr(0, 2) + segment(c.tiff) + plain.substr(2));
    ASSERT_TRUE(Convert(input)) << c.name;
    FIBITMAP* written = Load(run.outputPath, FIF_TARGA);
    ASSERT_NE(written, nullptr) << c.name;
    EXPECT_EQ(FreeImage_GetWidth(written), c.width) << c.name;
    EXPECT_EQ(FreeImage_GetHeight(written), c.height) << c.name;
    FreeImage_Unload(written);
  }
}

TEST_F(PipelineTest, RotationThenResizeGiveTheNamedSize) {
  s.doImageRotation = 1;
  s.imageRotation = 90;
  s.doImageResize = 1;
  s.imageWidth = s.imageHeight = 50;
  s.imageWidthUnit = s.imageHeightUnit = 1;
  s.filenameMask = "%width%x%height%";
  ASSERT_TRUE(Convert(test::MakeJpeg(dir / "r.jpg", 64, 48)));
  EXPECT_EQ(run.outputPath, dir / "24x32");
}

TEST_F(PipelineTest, BadInputsFailWithoutOutput) {
  test::WriteFile(dir / "empty.jpg", "");
  test::WriteFile(dir / "garbage.jpg", std::string(5000, '\x5A'));
  FIBITMAP* png = test::MakePattern(20, 20, 24);
  FreeImage_Save(FIF_PNG, png, (dir / "png.jpg").c_str());
  FreeImage_Unload(png);
  const std::string good = test::ReadFile(test::MakeJpeg(dir / "src.jpg", 200, 150));
  test::WriteFile(dir / "truncated.jpg", good.substr(0, good.size() / 3));
  mkdir((dir / "folder.jpg").c_str(), 0755);
  for (const char* name : {"empty.jpg", "garbage.jpg", "png.jpg", "folder.jpg", "missing.jpg"}) {
    EXPECT_FALSE(Convert(dir / name)) << name;
  }
  // A truncated JPEG decodes what it has (libjpeg fills the rest); whatever
  // it gives, it must not crash and must leave at most a whole file.
  Convert(dir / "truncated.jpg");
  for (const std::string& name : test::ListFolder(dir.path())) EXPECT_NE(name[0], '.') << name;
  EXPECT_FALSE(test::Exists(dir / "empty.tga"));
  EXPECT_FALSE(test::Exists(dir / "garbage.tga"));
  EXPECT_FALSE(test::Exists(dir / "png.tga"));
}

TEST_F(PipelineTest, NeverOverwritesItsInput) {
  const std::string jpg = test::MakeJpeg(dir / "self.jpg", 32, 32);
  const std::string before = test::ReadFile(jpg);
  s.filenameMask = "%filename%.jpg";
  EXPECT_FALSE(Convert(jpg));
  EXPECT_EQ(test::ReadFile(jpg), before);
}

TEST_F(PipelineTest, FailedSaveKeepsTheOldFile) {
  const std::string jpg = test::MakeJpeg(dir / "a.jpg", 64, 64);
  test::WriteFile(dir / "a.tga", "previous");
  bool ok = true;
  {
    const test::WriteHookGuard full([](int, const void*, size_t) -> long {
      errno = ENOSPC;
      return -1;
    });
    ok = Convert(jpg);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(test::ReadFile(dir / "a.tga"), "previous");
  EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"a.jpg", "a.tga"}));
  // A folder below the output folder that does not exist fails the save.
  s.filenameMask = "nosuch/%filename%.%ext%";
  EXPECT_FALSE(Convert(jpg));
}

TEST_F(PipelineTest, FullDiskDuringAStreamedWriteKeepsTheOldFile) {
  // Rows placed by positioned writes, run-length rows gathered in a
  // scratch file, and rows given by the rescaler: each write fails.
  const std::string jpg = test::MakeJpeg(dir / "a.jpg", 300, 200);
  test::WriteFile(dir / "a.tga", "previous");
  const struct {
    const char* name;
    void (*apply)(Settings&);
  } cases[] = {
      {"plain", [](Settings&) {}},
      {"rle", [](Settings& t) { t.tgaCompression = 1; }},
      {"resize",
       [](Settings& t) {
         t.doImageResize = 1;
         t.imageWidth = t.imageHeight = 100;
         t.keepAspectRatio = 1;
       }},
  };
  const Settings base = s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s = base;
    c.apply(s);
    PrepareOutput(s, run, "tga");
    const uint64_t before = StreamedConversions();
    run.inputPath = jpg;
    FailReason reason = FailReason::None;
    bool ok = false;
    {
      const test::WriteHookGuard full([](int, const void*, size_t) -> long {
        errno = ENOSPC;
        return -1;
      });
      ok = ConvertOne(s, run, reason);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(reason, FailReason::DiskFull);
    EXPECT_EQ(StreamedConversions(), before + 1);
    EXPECT_EQ(test::ReadFile(dir / "a.tga"), "previous");
    EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"a.jpg", "a.tga"}));
  }
}

TEST_F(PipelineTest, HugeClaimedSizeFailsTheFile) {
  EXPECT_FALSE(Convert(test::HugeClaimJpeg(dir / "bomb.jpg")));
  EXPECT_FALSE(test::Exists(dir / "bomb.tga"));
}

// A resize target with a side past 65535, Targa's limit, or a sliver of
// 249 million pixels fails the file as too large before any rescaling, on
// either rescaling path; a side of exactly 65535 is written whole.
TEST_F(PipelineTest, ResizeTargetsPastTheFormatFailAsTooLarge) {
  const std::string jpg = test::MakeJpeg(dir / "small.jpg", 8, 8);
  s.doImageResize = 1;
  s.keepAspectRatio = 0;
  const struct {
    int width, height;
    bool converts;
  } cases[] = {{70000, 300, false}, {300, 70000, false}, {1, 249000000, false}, {65535, 2, true}};
  for (const bool freeImageOnly : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (freeImageOnly ? " FreeImage only" : ""));
      s.imageWidth = c.width;
      s.imageHeight = c.height;
      run.inputPath = jpg;
      FailReason reason = FailReason::None;
      UseFreeImageOnly(freeImageOnly);
      const bool ok = ConvertOne(s, run, reason);
      UseFreeImageOnly(false);
      EXPECT_EQ(ok, c.converts);
      EXPECT_EQ(ReasonText(reason), std::string(c.converts ? "" : "too large"));
      EXPECT_EQ(test::Exists(dir / "small.tga"), c.converts);
      if (!c.converts) continue;
      const std::string bytes = test::ReadFile(dir / "small.tga");
      // The Targa header's width and height, little-endian at 12 and 14.
      EXPECT_EQ(bytes.substr(12, 4), std::string("\xFF\xFF\x02\x00", 4));
      ASSERT_EQ(unlink((dir / "small.tga").c_str()), 0);
    }
  }
}

TEST_F(PipelineTest, FastPathsWriteFreeImagesBytes) {
  // Each file through the whole conversion twice, once with FreeImage's own
  // reader and FreeImage_Rescale, once with the direct decoder and the
  // parallel rescaler (and a scratch kept from file to file; a narrower
  // target is rescaled while the file decodes): the output files are the
  // same bytes for every filter and output depth. The rows straight into
  // the file have their own table; here the whole bitmap is made.
  UseStreamedPath(false);
  FIBITMAP* grain = FreeImage_Allocate(181, 127, 24);
  uint32_t seed = 7;
  for (unsigned y = 0; y < 127; ++y) {
    BYTE* line = FreeImage_GetScanLine(grain, static_cast<int>(y));
    for (unsigned x = 0; x < 181 * 3; ++x) line[x] = static_cast<BYTE>((seed = seed * 69069u + 1u) >> 24);
  }
  FreeImage_Save(FIF_JPEG, grain, (dir / "grain.jpg").c_str(), 85);
  FreeImage_Save(FIF_JPEG, grain, (dir / "progressive.jpg").c_str(), 85 | JPEG_PROGRESSIVE);
  FIBITMAP* grey = FreeImage_ConvertToGreyscale(grain);
  FreeImage_Save(FIF_JPEG, grey, (dir / "grey.jpg").c_str(), 85);
  FreeImage_Unload(grey);
  FreeImage_Unload(grain);
  test::WriteFile(dir / "turned.jpg", test::WithExifOrientation(test::ReadFile(dir / "grain.jpg"), 6));
  const std::string whole = test::ReadFile(dir / "grain.jpg");
  test::WriteFile(dir / "cut.jpg", whole.substr(0, whole.size() / 2));
  const std::string inputs[] = {"grain.jpg", "progressive.jpg", "grey.jpg", "turned.jpg", "cut.jpg"};
  const struct {
    int width, height, unit;
    bool keepAspect;
  } sizes[] = {{64, 64, 0, true}, {250, 30, 0, false}, {37, 300, 1, false}};
  LoadScratch scratch;
  s.doImageResize = 1;
  for (const std::string& input : inputs) {
    for (const auto& size : sizes) {
      for (int filter = 0; filter <= 5; ++filter) {
        for (const int depth : {0, 8, 32}) {
          SCOPED_TRACE(testing::Message() << input << " " << size.width << "x" << size.height << " filter " << filter
                                          << " depth " << depth);
          s.imageWidth = size.width;
          s.imageHeight = size.height;
          s.imageWidthUnit = s.imageHeightUnit = size.unit;
          s.keepAspectRatio = size.keepAspect ? 1 : 0;
          s.imageResizeAlgorithm = filter;
          run.autoDepth = depth == 0;
          run.outputDepth = depth;
          std::string written[2];
          for (const bool freeImageOnly : {true, false}) {
            UseFreeImageOnly(freeImageOnly);
            run.inputPath = dir / input;
            if (run.autoDepth) run.outputDepth = 0;
            const FastPathCounts before = FastPathsTaken();
            const bool ok = ConvertOne(s, run, freeImageOnly ? nullptr : &scratch);
            const FastPathCounts after = FastPathsTaken();
            UseFreeImageOnly(false);
            ASSERT_TRUE(ok);
            written[freeImageOnly ? 0 : 1] = test::ReadFile(run.outputPath);
            // The fast paths ran where they were asked to, and only there:
            // the direct decoder, then a rescale while decoding or after.
            const uint64_t rescales =
                after.rescaledWhileDecoding + after.exactRescales - before.rescaledWhileDecoding - before.exactRescales;
            EXPECT_EQ(after.directDecodes - before.directDecodes, freeImageOnly ? 0u : 1u);
            EXPECT_EQ(rescales, freeImageOnly ? 0u : 1u);
          }
          EXPECT_GT(written[0].size(), 18u);
          EXPECT_TRUE(written[0] == written[1]);
        }
      }
    }
  }
}

// A JFIF extension segment carrying a JPEG thumbnail, right after the
// start marker.
std::string WithJfxxThumbnail(const std::string& jpeg, const std::string& thumbnail) {
  const size_t length = thumbnail.size() + 8;
  return jpeg.substr(0, 2) + "\xFF\xE0" + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) +
         std::string("JFXX\0\x10", 6) + thumbnail + jpeg.substr(2);
}

// Walks the run-length packets of a Targa file (no colour map) and counts
// the runs of 128 pixels.
int FullRuns(const std::string& tga, size_t pixels, size_t pixelBytes) {
  size_t at = 18, done = 0;
  int full = 0;
  while (done < pixels && at < tga.size()) {
    const auto header = static_cast<uint8_t>(tga[at++]);
    const size_t count = (header & 0x7F) + 1u;
    full += header == 0xFF;
    at += header & 0x80 ? pixelBytes : count * pixelBytes;
    done += count;
  }
  return done == pixels ? full : -1;
}

// A frame of four colours and unequal widths, so that each band and each
// slanted mitre shows, drawn over what the steps before it left.
void SolidFrame(Settings& t) {
  t.doFrame = 1;
  t.solidLeft = 7;
  t.solidRight = 3;
  t.solidTop = 5;
  t.solidBottom = 9;
  t.solidLeftColor = "C81E1E";
  t.solidRightColor = "1EC81E";
  t.solidTopColor = "1E1EC8";
  t.solidBottomColor = "E0E040";
  t.solidOpacity = 255;
}

TEST_F(PipelineTest, StreamedPathWritesTheWholeBitmapBytes) {
  // Each file through the whole conversion three times: FreeImage's own
  // chain, the whole-bitmap path, and the streamed path, which must have
  // run: the output files are the same bytes for every depth, both
  // compressions and every step a row can go through.
  FIBITMAP* grain = FreeImage_Allocate(181, 127, 24);
  uint32_t seed = 11;
  for (unsigned y = 0; y < 127; ++y) {
    BYTE* line = FreeImage_GetScanLine(grain, static_cast<int>(y));
    // A flat band at the top, whose rows are runs longer than a packet,
    // and shorter runs in the left part, for the run-length packets.
    for (unsigned x = 0; x < 181 * 3; ++x)
      line[x] = y >= 80                 ? static_cast<BYTE>(60 + x % 3 * 70)
                : x < 150 && y % 3 == 0 ? static_cast<BYTE>(y)
                                        : static_cast<BYTE>((seed = seed * 69069u + 1u) >> 24);
  }
  FreeImage_Save(FIF_JPEG, grain, (dir / "grain.jpg").c_str(), 85);
  FreeImage_Save(FIF_JPEG, grain, (dir / "progressive.jpg").c_str(), 85 | JPEG_PROGRESSIVE);
  FIBITMAP* grey = FreeImage_ConvertToGreyscale(grain);
  FreeImage_Save(FIF_JPEG, grey, (dir / "grey.jpg").c_str(), 85);
  FreeImage_Unload(grey);
  FreeImage_Unload(grain);
  const std::string colourThumb = test::ReadFile(test::MakeJpeg(dir / "ct.jpg", 40, 30));
  const std::string greyThumb = test::ReadFile(test::MakeJpeg(dir / "gt.jpg", 40, 30, 8));
  test::WriteFile(dir / "thumbed.jpg", WithJfxxThumbnail(test::ReadFile(dir / "grain.jpg"), colourThumb));
  test::WriteFile(dir / "greythumbed.jpg", WithJfxxThumbnail(test::ReadFile(dir / "grey.jpg"), greyThumb));
  test::WriteFile(dir / "progthumbed.jpg", WithJfxxThumbnail(test::ReadFile(dir / "progressive.jpg"), colourThumb));
  const std::string whole = test::ReadFile(dir / "grain.jpg");
  test::WriteFile(dir / "cut.jpg", whole.substr(0, whole.size() / 2));

  run.drawing = AcquireDrawingLayer();
  ASSERT_NE(run.drawing, nullptr) << "libtarnwick_qt.so beside the test";
  struct Step {
    std::string name;
    std::function<void(Settings&)> apply;
  };
  std::vector<Step> steps = {
      {"none", [](Settings&) {}},
      {"flip across", [](Settings& t) { t.doImageFlipHorizontal = 1; }},
      {"flip down", [](Settings& t) { t.doImageFlipVertical = 1; }},
      {"both flips",
       [](Settings& t) {
         t.doImageFlipHorizontal = 1;
         t.doImageFlipVertical = 1;
       }},
      {"colours",
       [](Settings& t) {
         t.doImageColorCorrection = 1;
         t.imageBrightness = 20;
         t.imageContrast = -35;
         t.imageGamma = 1.4F;
         t.imageInvert = 1;
       }},
      {"greyscale", [](Settings& t) { t.doImageGreyscale = 1; }},
      {"threshold",
       [](Settings& t) {
         t.doImageThreshold = 1;
         t.imageThreshold = 100;
       }},
      {"resize flipped",
       [](Settings& t) {
         t.doImageResize = 1;
         t.imageWidth = 70;
         t.imageHeight = 70;
         t.imageResizeAlgorithm = 5;
         t.doImageFlipVertical = 1;
       }},
      {"resize keep height",
       [](Settings& t) {
         t.doImageResize = 1;
         t.keepAspectRatio = 0;
         t.imageWidth = 90;
         t.imageHeight = 127;
         t.imageResizeAlgorithm = 1;
       }},
      {"resize grey",
       [](Settings& t) {
         t.doImageResize = 1;
         t.imageWidth = 50;
         t.imageHeight = 50;
         t.imageWidthUnit = t.imageHeightUnit = 1;
         t.imageResizeAlgorithm = 3;
         t.doImageGreyscale = 1;
       }},
  };
  // A frame over what each of these steps left, opaque or blended.
  const std::pair<const char*, int> framed[] = {{"none", 255},      {"both flips", 128}, {"colours", 128},
                                                {"greyscale", 255}, {"threshold", 200},  {"resize flipped", 255}};
  for (const auto& [under, opacity] : framed) {
    const auto row = std::find_if(steps.begin(), steps.end(), [&](const Step& step) { return step.name == under; });
    ASSERT_NE(row, steps.end()) << under;
    steps.push_back({std::string("frame over ") + under, [apply = row->apply, opacity = opacity](Settings& t) {
                       apply(t);
                       SolidFrame(t);
                       t.solidOpacity = opacity;
                     }});
  }
  steps.push_back({"frame wider than half", [](Settings& t) {
                     SolidFrame(t);
                     t.solidLeft = 120;
                     t.solidRight = 100;
                     t.solidBottom = 80;
                   }});
  steps.push_back({"frame without bands", [](Settings& t) {
                     SolidFrame(t);
                     t.solidLeft = t.solidRight = t.solidTop = t.solidBottom = 0;
                   }});
  const std::string inputs[] = {"grain.jpg", "grey.jpg",        "thumbed.jpg",    "greythumbed.jpg",
                                "cut.jpg",   "progressive.jpg", "progthumbed.jpg"};
  const Settings base = s;
  for (const std::string& input : inputs) {
    for (const auto& step : steps) {
      for (const int depth : {0, 16, 24, 32}) {
        for (const int rle : {0, 1}) {
          SCOPED_TRACE(testing::Message() << input << " " << step.name << " depth " << depth << " rle " << rle);
          s = base;
          step.apply(s);
          s.tgaCompression = rle;
          PrepareOutput(s, run, "tga");
          run.autoDepth = depth == 0;
          run.outputDepth = depth;
          // A threshold of a grey file leaves one bit, and a frame over it
          // 24, which an automatic depth (8 for grey) turns into a palette
          // of chosen colours: the whole image.
          const bool streams =
              !(input.rfind("grey", 0) == 0 && depth == 0 && (s.doImageThreshold != 0 || s.doFrame != 0));
          std::string written[3];
          for (int way = 0; way < 3; ++way) {
            UseFreeImageOnly(way == 0);
            UseStreamedPath(way == 2);
            const uint64_t streamedBefore = StreamedConversions();
            run.inputPath = dir / input;
            if (run.autoDepth) run.outputDepth = 0;
            const bool ok = ConvertOne(s, run);
            UseFreeImageOnly(false);
            UseStreamedPath(true);
            ASSERT_TRUE(ok) << way;
            EXPECT_EQ(StreamedConversions() - streamedBefore, way == 2 && streams ? 1u : 0u) << way;
            written[way] = test::ReadFile(run.outputPath);
          }
          EXPECT_GT(written[0].size(), 18u);
          EXPECT_TRUE(written[0] == written[1]);
          EXPECT_TRUE(written[1] == written[2]);
          // The flat band is coded in runs of a whole packet and more.
          if (rle != 0 && input == "grain.jpg" && depth == 24 && s.doImageResize == 0) {
            EXPECT_GT(FullRuns(written[2], 181 * 127, 3), 0);
          }
          // The frame is there: opaque, its left band holds the left
          // colour halfway down (the file's rows run bottom up).
          if (s.doFrame != 0 && s.solidLeft > 1 && s.solidOpacity == 255 && depth == 24 && rle == 0) {
            const auto side = [&](size_t at) {
              return static_cast<uint8_t>(written[2][at]) | static_cast<uint8_t>(written[2][at + 1]) << 8;
            };
            const size_t width = side(12), height = side(14);
            const size_t at = 18 + (height - 1 - height / 2) * width * 3 + 3;
            EXPECT_EQ(written[2].substr(at, 3), std::string("\x1E\x1E\xC8"));
          }
        }
      }
    }
  }
}

// Every reason a file fails for, each from a real file or a failing system
// call, and in each case nothing new in the output folder.
TEST_F(PipelineTest, EachFailureCarriesItsReason) {
  const std::string in = dir / "in/";
  ASSERT_EQ(mkdir(in.c_str(), 0700), 0);
  const std::string good = test::MakeJpeg(in + "good.jpg", 32, 24);
  test::WriteFile(in + "gif.jpg", "GIF89a and more");
  ASSERT_EQ(mkdir((in + "folder.jpg").c_str(), 0700), 0);
  const std::string huge = test::HugeClaimJpeg(in + "huge.jpg");
  const struct {
    const char* name;
    std::string input;
    std::function<void(Settings&, RunContext&)> prepare;
    FailReason reason;
  } cases[] = {
      {"no JPEG", in + "gif.jpg", nullptr, FailReason::NotJpeg},
      {"missing", in + "gone.jpg", nullptr, FailReason::Unreadable},
      {"a folder", in + "folder.jpg", nullptr, FailReason::Unreadable},
      {"too large", huge, nullptr, FailReason::TooLarge},
      {"read fails", good,
       [](Settings&, RunContext&) {
         FileSystemCalls().read = [](int, void*, size_t) -> long { return errno = EIO, -1; };
       },
       FailReason::Unreadable},
      {"mask leaves", good, [](Settings& st, RunContext&) { st.filenameMask = "../%filename%.tga"; },
       FailReason::LeavesFolder},
      {"replaces input", good,
       [&](Settings& st, RunContext& r) {
         st.filenameMask = "%filename%.jpg";
         r.outputFolder = in;
       },
       FailReason::ReplacesInput},
      {"disk full", good,
       [](Settings&, RunContext&) {
         FileSystemCalls().write = [](int, const void*, size_t) -> long { return errno = ENOSPC, -1; };
       },
       FailReason::DiskFull},
      {"folder refuses", good,
       [](Settings&, RunContext&) {
         FileSystemCalls().openat = [](int, const char*, int, mode_t) { return errno = EACCES, -1; };
       },
       FailReason::OutputFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings st;
    Defaults(st, true, {}, 0);
    RunContext r;
    test::PrepareTargaRun(r, dir.path());
    r.inputPath = c.input;
    if (c.prepare) c.prepare(st, r);
    EXPECT_TRUE(test::FailsWith(c.reason, st, r));
    RestoreSystemCalls();
  }
  // The helper itself: a good file is no failure, and a wrong reason says
  // which reason it met.
  RunContext r;
  test::PrepareTargaRun(r, dir.path());
  r.inputPath = in + "gif.jpg";
  const ::testing::AssertionResult wrong = test::FailsWith(FailReason::DiskFull, s, r);
  EXPECT_FALSE(wrong);
  EXPECT_STREQ(wrong.message(), "failed with \"not a JPEG or damaged\", not \"disk full\"");
  r.inputPath = good;
  EXPECT_FALSE(test::FailsWith(FailReason::NotJpeg, s, r));
}

}  // namespace
}  // namespace tarnwick
