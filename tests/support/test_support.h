// Shared helpers of the test suite: temporary folders, JPEG fixtures made
// on the fly, and running the built executable.
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Skips the current test because this machine cannot run it, or, when CI
// runs the tests (CI=true), fails it: CI must show that a missing package
// or right is missing, not pass without the test.
#define TARNWICK_SKIP_UNLESS_CI(why)                                   \
  do {                                                                 \
    if (::tarnwick::test::UnderCi()) {                                 \
      GTEST_FAIL() << why << " (CI=true: a skip counts as a failure)"; \
    } else {                                                           \
      GTEST_SKIP() << why;                                             \
    }                                                                  \
  } while (false)

namespace tarnwick::test {

// True when the environment says CI=true.
bool UnderCi();

// Gives the process its own XDG_CONFIG_HOME and XDG_RUNTIME_DIR (once; the
// test runner calls it before the first test, GUI tests before Qt starts).
void IsolateProcessEnvironment();
std::string& IsolatedRoot();

// A fresh folder, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // ends with "/"
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder);
// Every file below folder, relative to it, sorted; hidden files included.
std::vector<std::string> ListTree(const std::string& folder);

// A smooth colour pattern of the given size and depth (8 gives grey).
FIBITMAP* MakePattern(int width, int height, int bpp);
// Writes a JPEG of a pattern, making its folders; returns the path.
std::string MakeJpeg(const std::string& path, int width, int height, int bpp = 24, int quality = 90);
// A 16 by 16 JPEG whose frame header claims 65500 by 65500 pixels, far
// above the loader's limit. Returns path.
std::string HugeClaimJpeg(const std::string& path);
// JPEGs written marker by marker, for sizes no encoder makes quickly.
// FlatJpeg: an honest grey picture of one level (128), Huffman-coded with
// one-bit codes: baseline spends two bits per 8 by 8 block (its DC and the
// end of its AC), progressive one (a DC scan only).
std::string FlatJpeg(unsigned width, unsigned height, bool progressive);
// ClaimJpeg: a progressive, arithmetic-coded file of `components`
// components (no subsampling) that claims width by height, with `scans`
// scans (a DC scan, then AC scans of the first component) and `dataBytes`
// zero bytes of coded data in the first: a few hundred bytes can claim
// what would cost gigabytes to decode.
std::string ClaimJpeg(unsigned width, unsigned height, int components, int scans, size_t dataBytes);
// A marker segment: the marker, its length and the payload.
std::string JpegSegment(uint8_t marker, const std::string& payload);
// An Exif APP1 segment as cameras write it (little-endian): IFD0 with the
// orientation (type 3, SHORT, or 4, LONG), and with a thumbnail IFD1
// pointing at it inside the segment.
std::string ExifSegment(int orientation, uint32_t orientationType, const std::string& thumbnail);
// An APP0 JFIF extension segment holding a JPEG thumbnail.
std::string JfxxSegment(const std::string& thumbnail);
// jpeg with segments inserted after its start marker.
std::string AfterStart(const std::string& jpeg, const std::string& segments);
// Inserts an Exif APP1 segment holding an orientation tag after the SOI.
std::string WithExifOrientation(const std::string& jpegBytes, int orientation);

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;
};
// Runs the built tarnwick with the arguments, stdin from /dev/null.
RunResult RunTarnwick(const std::vector<std::string>& args, const std::string& cwd = {},
                      const std::vector<std::string>& extraEnv = {});
// Runs any program (path or name on PATH).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd = {},
                     const std::vector<std::string>& extraEnv = {});

std::vector<std::string> Lines(const std::string& text);

// Pixel of a 24- or 32-bit bitmap, counting rows from the top.
struct Pixel {
  int r, g, b;
};
Pixel PixelAt(FIBITMAP* dib, int x, int yFromTop);

// Sets TZ for its lifetime, and puts the zone the tests run in back after.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone);
  ~ZoneGuard();
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace tarnwick::test
