// The streamed conversion on an image whose whole bitmap cannot be had:
// made here row by row with the codec library, so that no step of the test
// holds it whole either, and converted under an address-space limit that
// leaves no room for its bitmap.
#include "engine/run/streamed.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/codec/targa_writer.h"
#include "engine/input_set.h"
#include "engine/run/batch_worker.h"
#include "engine/run/pipeline.h"
#include "platform/files.h"
#include "support/fixtures.h"

namespace tarnwick {
namespace {

constexpr unsigned kWidth = 20000, kHeight = 13000;  // 260 megapixels

uint8_t Shade(unsigned x, unsigned y) { return static_cast<uint8_t>((x / 24 * 7 + y / 40 * 3) & 0xFF); }

bool WriteGreyJpeg(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 60, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(kWidth);
  for (unsigned y = 0; y < kHeight; ++y) {
    for (unsigned x = 0; x < kWidth; ++x) row[x] = Shade(x, y);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

// The decoded rows top, middle and bottom, as the codec gives them.
std::vector<std::vector<uint8_t>> DecodedRows(const std::string& path, const std::vector<unsigned>& wanted) {
  std::vector<std::vector<uint8_t>> rows;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return rows;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  std::vector<uint8_t> row(cinfo.output_width);
  while (cinfo.output_scanline < cinfo.output_height) {
    const unsigned y = cinfo.output_scanline;
    JSAMPROW out[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, out, 1);
    for (unsigned w : wanted)
      if (w == y) rows.push_back(row);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return rows;
}

// Caps this process's address space a little above what it maps now, and
// lifts the cap at the end of the scope.
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(uint64_t headroom) {
    ::getrlimit(RLIMIT_AS, &old_);
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    rlimit cap = old_;
    cap.rlim_cur = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    capped_ = pages > 0 && ::setrlimit(RLIMIT_AS, &cap) == 0;
  }
  ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &old_); }
  bool capped() const { return capped_; }

 private:
  rlimit old_{};
  bool capped_ = false;
};

TEST(StreamedTest, ImageBeyondTheBitmapLimitConverts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's shadow memory does not run under an address-space limit.
  constexpr bool kCapped = false;
#else
  constexpr bool kCapped = true;
#endif
  test::TempDir dir;
  Settings s;
  RunContext run;
  Defaults(s, true, {}, 0);
  test::PrepareTargaRun(run, dir.path());
  const std::string jpg = dir / "terrain.jpg";
  ASSERT_TRUE(WriteGreyJpeg(jpg));
  run.inputPath = jpg;

  // 200 MiB more: its 260 MB bitmap cannot be had, its rows can.
  std::optional<AddressSpaceCap> cap;
  if (kCapped) {
    cap.emplace(uint64_t{200} << 20);
    ASSERT_TRUE(cap->capped());
  }
  FailReason reason = FailReason::None;
  if (kCapped) {
    // The whole-bitmap path refuses it.
    UseStreamedPath(false);
    EXPECT_FALSE(ConvertOne(s, run, reason));
    UseStreamedPath(true);
    EXPECT_EQ(reason, FailReason::TooLarge);
    EXPECT_FALSE(test::Exists(dir / "terrain.tga"));
  }

  const uint64_t before = StreamedConversions();
  run.outputDepth = 0;
  ASSERT_TRUE(ConvertOne(s, run, reason)) << ReasonText(reason);
  EXPECT_EQ(StreamedConversions(), before + 1);
  EXPECT_EQ(run.outputPath, dir / "terrain.tga");
  EXPECT_EQ(run.outputWidth, static_cast<int>(kWidth));
  EXPECT_EQ(run.outputDepth, 8);

  // A grey colour-mapped Targa file: header, 256 grey entries, the rows
  // bottom row first, the footer.
  const size_t colourMap = 256 * 3, rowBytes = kWidth;
  const size_t data = 18 + colourMap;
  EXPECT_EQ(FileSize(run.outputPath), static_cast<int64_t>(data + rowBytes * kHeight + 26));
  const int fd = OpenRegularFile(run.outputPath);
  ASSERT_GE(fd, 0);
  const auto readAt = [fd](size_t offset, size_t size) {
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(pread(fd, bytes.data(), size, static_cast<off_t>(offset)), static_cast<ssize_t>(size));
    return bytes;
  };
  const std::vector<uint8_t> header = readAt(0, data);
  EXPECT_EQ(header[1], 1);
  EXPECT_EQ(header[2], 1);
  EXPECT_EQ(header[12] | header[13] << 8, static_cast<int>(kWidth));
  EXPECT_EQ(header[14] | header[15] << 8, static_cast<int>(kHeight));
  EXPECT_EQ(header[16], 8);
  EXPECT_EQ(header[18 + 3 * 200], 200);
  const std::vector<unsigned> wanted = {0, 6001, kHeight - 1};
  const auto decoded = DecodedRows(jpg, wanted);
  ASSERT_EQ(decoded.size(), wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    const size_t fileRow = kHeight - 1 - wanted[i];
    EXPECT_TRUE(readAt(data + fileRow * rowBytes, rowBytes) == decoded[i]) << wanted[i];
  }
  const std::vector<uint8_t> footer = readAt(data + rowBytes * kHeight, 26);
  EXPECT_EQ(std::string(footer.begin() + 8, footer.end()), std::string("TRUEVISION-XFILE.\0", 18));
  close(fd);
  // Nothing but the input and the output is left.
  EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"terrain.jpg", "terrain.tga"}));

  // In a batch, beside a small file, a file too large for its bitmap is
  // streamed as the small one is: named in input order, counted like any
  // other.
  test::TempDir out;
  test::MakeJpeg(dir / "a_small.jpg", 40, 30);
  const InputSet inputs{{dir / "a_small.jpg", InputEntry{}}, {jpg, InputEntry{}}};
  s.filenameMask = "%n%_%filename%_%width%.%ext%";
  run.outputFolder = out.path();
  run.counter = 1;
  Progress progress;
  progress.Start();
  BatchCounts counts;
  std::vector<std::string> results;
  RunBatch(s, run, inputs, progress, counts, BatchSetup{1, false}, [&](const FileResult& f) {
    results.push_back(f.outputPath.substr(out.path().size()) +
                      (f.ok ? " ok" : std::string(" ") + ReasonText(f.reason)));
  });
  EXPECT_EQ(results, (std::vector<std::string>{"00001_a_small_40.tga ok", "00002_terrain_20000.tga ok"}));
  EXPECT_EQ(FileSize(out / "00002_terrain_20000.tga"), static_cast<int64_t>(data + rowBytes * kHeight + 26));
  EXPECT_EQ(StreamedConversions(), before + 3);
}

// Every colour turns grey and 5-5-5 as FreeImage's conversions turn it.
TEST(StreamedTest, PixelArithmeticIsFreeImages) {
  FIBITMAP* all = FreeImage_Allocate(4096, 4096, 24);
  for (unsigned y = 0; y < 4096; ++y) {
    BYTE* line = FreeImage_GetScanLine(all, static_cast<int>(y));
    for (unsigned x = 0; x < 4096; ++x) {
      const unsigned colour = y * 4096 + x;
      line[3 * x] = static_cast<BYTE>(colour & 0xFF);
      line[3 * x + 1] = static_cast<BYTE>(colour >> 8 & 0xFF);
      line[3 * x + 2] = static_cast<BYTE>(colour >> 16);
    }
  }
  FIBITMAP* grey = FreeImage_ConvertToGreyscale(all);
  FIBITMAP* packed = FreeImage_ConvertTo16Bits555(all);
  unsigned wrongGrey = 0, wrongPacked = 0;
  for (unsigned y = 0; y < 4096; ++y) {
    const BYTE* in = FreeImage_GetScanLine(all, static_cast<int>(y));
    const BYTE* g = FreeImage_GetScanLine(grey, static_cast<int>(y));
    const auto* p = reinterpret_cast<const uint16_t*>(FreeImage_GetScanLine(packed, static_cast<int>(y)));
    for (unsigned x = 0; x < 4096; ++x) {
      wrongGrey += g[x] != GreyLevel(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
      wrongPacked += p[x] != Pixel555(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
    }
  }
  EXPECT_EQ(wrongGrey, 0u);
  EXPECT_EQ(wrongPacked, 0u);
  FreeImage_Unload(packed);
  FreeImage_Unload(grey);
  FreeImage_Unload(all);
}

// An overlay pixel of every alpha and colour over pictures of many
// colours blends as FreeImage_Composite blends it.
TEST(StreamedTest, BlendIsFreeImagesComposite) {
  FIBITMAP* over = FreeImage_Allocate(256, 256, 32);
  FIBITMAP* under = FreeImage_Allocate(256, 256, 24);
  unsigned wrong = 0;
  for (unsigned pass = 0; pass < 8; ++pass) {
    for (unsigned y = 0; y < 256; ++y) {
      BYTE* o = FreeImage_GetScanLine(over, static_cast<int>(y));
      BYTE* u = FreeImage_GetScanLine(under, static_cast<int>(y));
      for (unsigned x = 0; x < 256; ++x) {
        o[4 * x] = static_cast<BYTE>(x);
        o[4 * x + 1] = static_cast<BYTE>(255 - x);
        o[4 * x + 2] = static_cast<BYTE>(x * 3);
        o[4 * x + 3] = static_cast<BYTE>(y);
        for (unsigned c = 0; c < 3; ++c) u[3 * x + c] = static_cast<BYTE>(x * 7 + y * 13 + c * 5 + pass * 37);
      }
    }
    FIBITMAP* blended = FreeImage_Composite(over, FALSE, nullptr, under);
    ASSERT_NE(blended, nullptr);
    for (unsigned y = 0; y < 256; ++y) {
      const BYTE* o = FreeImage_GetScanLine(over, static_cast<int>(y));
      const BYTE* u = FreeImage_GetScanLine(under, static_cast<int>(y));
      const BYTE* b = FreeImage_GetScanLine(blended, static_cast<int>(y));
      for (unsigned i = 0; i < 3 * 256; ++i) wrong += b[i] != Blend(o[i / 3 * 4 + i % 3], o[i / 3 * 4 + 3], u[i]);
    }
    FreeImage_Unload(blended);
  }
  EXPECT_EQ(wrong, 0u);
  FreeImage_Unload(under);
  FreeImage_Unload(over);
}

// Run-length packets as FreeImage codes them: at most 128 pixels, a run
// starts at two equal pixels and takes in its last one, a row always ends
// its packet.
TEST(StreamedTest, RunLengthPacketsEndWithTheirRow) {
  const struct {
    std::vector<uint8_t> row;
    std::vector<uint8_t> coded;
  } cases[] = {
      {{5}, {0x00, 5}},
      {{5, 5}, {0x81, 5}},
      {{1, 2, 3}, {0x02, 1, 2, 3}},
      {{1, 2, 2, 2, 3}, {0x00, 1, 0x82, 2, 0x00, 3}},
      {{7, 7, 1}, {0x81, 7, 0x00, 1}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    EncodeRleRow(c.row.data(), static_cast<unsigned>(c.row.size()), 1, out);
    EXPECT_EQ(out, c.coded);
  }
  // 300 equal pixels: runs of 128, 128 and 44.
  const std::vector<uint8_t> flat(300, 9);
  std::vector<uint8_t> out;
  EncodeRleRow(flat.data(), 300, 1, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 9, 0xFF, 9, 0x80 + 43, 9}));
}

}  // namespace
}  // namespace tarnwick
