// The built executable against hostile inputs: truncated and corrupt JPEGs,
// unusual colour models, odd paths and names, a disk that fills up during
// the save, masks and planted links that try to leave the output folder,
// FIFOs in the place of files, watermarks far larger than the image, file
// dates past 2038 and memory limits. Every run ends
// with its described lines and exit code 0, leaves its input byte for byte
// as it was, and leaves in the output folder the finished file or nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::ListFolder;
using test::ReadFile;
using test::RunTarnwick;
using test::WriteFile;
using Names = std::vector<std::string>;

const std::string kStopped = "Conversion stopped\n";
const std::string kInvalidInput = "Error: Invalid input file\n";
constexpr size_t kNone = std::string::npos;

// Decoded pixels: rows top first, three bytes a pixel (red, green, blue).
struct Rgb {
  int width = 0, height = 0;
  std::string bytes;
  bool operator==(const Rgb&) const = default;
  std::string Rows(int from, int count) const {
    return bytes.substr(static_cast<size_t>(from) * width * 3, static_cast<size_t>(count) * width * 3);
  }
};

// A written file as FreeImage reads it back, and its bit depth.
Rgb ReadTarga(const std::string& path, unsigned* bpp = nullptr) {
  Rgb rgb;
  FIBITMAP* dib = FreeImage_Load(FIF_TARGA, path.c_str(), 0);
  if (dib == nullptr) return rgb;
  if (bpp != nullptr) *bpp = FreeImage_GetBPP(dib);
  FIBITMAP* full = FreeImage_ConvertTo24Bits(dib);
  FreeImage_Unload(dib);
  rgb.width = static_cast<int>(FreeImage_GetWidth(full));
  rgb.height = static_cast<int>(FreeImage_GetHeight(full));
  for (int y = 0; y < rgb.height; ++y)
    for (int x = 0; x < rgb.width; ++x) {
      const test::Pixel p = test::PixelAt(full, x, y);
      rgb.bytes += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
    }
  FreeImage_Unload(full);
  return rgb;
}

// djpeg's decoding of a file: the same codec library as the converter's,
// driven by a program of its own (its own reader, its own fill of a file
// that ends early). Empty when djpeg gives no image.
Rgb Djpeg(const std::string& path) {
  const auto r = test::RunProgram("djpeg", {"-rgb", "-pnm", path});
  Rgb rgb;
  int consumed = 0;
  if (std::sscanf(r.out.c_str(), "P6 %d %d 255%n", &rgb.width, &rgb.height, &consumed) != 2 || consumed == 0) return {};
  rgb.bytes = r.out.substr(static_cast<size_t>(consumed) + 1);
  if (rgb.bytes.size() != static_cast<size_t>(rgb.width) * rgb.height * 3) return {};
  return rgb;
}

uint8_t Byte(const std::string& bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

// The offset of the first header segment with this marker, walking the
// segments from the start up to the scan header; kNone when not reached.
size_t SegmentAt(const std::string& jpeg, uint8_t marker) {
  for (size_t pos = 2; pos + 4 <= jpeg.size();) {
    if (Byte(jpeg, pos + 1) == marker) return pos;
    if (Byte(jpeg, pos + 1) == 0xDA) break;
    pos += 2 + ((Byte(jpeg, pos + 2) << 8) | Byte(jpeg, pos + 3));
  }
  return kNone;
}

size_t SegmentEnd(const std::string& jpeg, size_t pos) {
  return pos + 2 + ((Byte(jpeg, pos + 2) << 8) | Byte(jpeg, pos + 3));
}

std::string Patched(std::string bytes, size_t at, const std::string& with) {
  return bytes.replace(at, with.size(), with);
}

std::string Inserted(const std::string& bytes, size_t at, const std::string& what) {
  return bytes.substr(0, at) + what + bytes.substr(at);
}

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(out.c_str(), 0755), 0); }

  // A quiet run of input into the output folder (or as extra says); checks
  // what every run must keep: exit code 0, nothing on the error stream and
  // the input unchanged. Returns the lines it printed.
  std::string Convert(const std::string& input, const std::vector<std::string>& extra = {}) {
    const std::string before = ReadFile(input);
    std::vector<std::string> args{"-q", "-i", input};
    if (std::find(extra.begin(), extra.end(), "-o") == extra.end()) args.insert(args.end(), {"-o", out});
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = RunTarnwick(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(input), before) << "the input changed";
    return r.out;
  }

  std::string Jpeg(const std::string& name, int width = 96, int height = 64, int bpp = 24, int flags = 90) {
    return test::MakeJpeg(dir / name, width, height, bpp, flags);
  }

  test::TempDir dir;
  const std::string out = dir / "out/";
};

TEST_F(HostileTest, TruncatedJpegsDecodeWhatTheyHoldOrStop) {
  const std::string path = Jpeg("whole.jpg");
  const std::string whole = ReadFile(path);
  const Rgb full = Djpeg(path);
  ASSERT_EQ(full.width, 96);
  const size_t sos = SegmentAt(whole, 0xDA), end = whole.size();
  ASSERT_NE(sos, kNone);
  ASSERT_EQ(whole.substr(end - 2), "\xFF\xD9");
  const size_t data = SegmentEnd(whole, sos);
  // Cut before the scan header is whole, the file is refused; after it,
  // the decoder gives what the file holds and fills the rest with its
  // mid-grey, as its own program does; only the end marker missing loses
  // nothing.
  enum Expect { kStops, kPartial, kWhole };
  const struct {
    const char* where;
    size_t cut;
    Expect expect;
    int sameTopRows;  // rows that must equal the whole file's
  } cases[] = {
      {"one byte", 1, kStops, 0},
      {"after the start marker", 2, kStops, 0},
      {"inside the application segment", SegmentAt(whole, 0xE0) + 6, kStops, 0},
      {"inside a quantisation table", SegmentAt(whole, 0xDB) + 20, kStops, 0},
      {"inside the frame header", SegmentAt(whole, 0xC0) + 7, kStops, 0},
      {"inside a Huffman table", SegmentAt(whole, 0xC4) + 10, kStops, 0},
      {"at the scan header", sos, kStops, 0},
      {"inside the scan header", sos + 6, kStops, 0},
      {"after the scan header", data, kPartial, 0},
      {"a fifth into the scan", data + (end - data) / 5, kPartial, 0},
      {"halfway through the scan", data + (end - data) / 2, kPartial, 8},
      {"before the end marker", end - 2, kWhole, 64},
      {"inside the end marker", end - 1, kWhole, 64},
  };
  const std::string input = dir / "cut.jpg";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_LT(c.cut, end);
    WriteFile(input, whole.substr(0, c.cut));
    if (c.expect == kStops) {
      EXPECT_EQ(Convert(input), kStopped);
      EXPECT_EQ(ListFolder(out), Names{});
      continue;
    }
    EXPECT_EQ(Convert(input), "");
    ASSERT_EQ(ListFolder(out), Names{"cut.tga"});
    const Rgb written = ReadTarga(out + "cut.tga");
    EXPECT_EQ(written, Djpeg(input));
    EXPECT_EQ(written.Rows(0, c.sameTopRows), full.Rows(0, c.sameTopRows));
    if (c.expect == kPartial) {
      EXPECT_EQ(written.Rows(63, 1), std::string(96 * 3, '\x80'));
    }
    std::filesystem::remove(out + "cut.tga");
  }
}

TEST_F(HostileTest, CorruptMarkers) {
  const std::string clean = Jpeg("clean.jpg");
  const std::string good = ReadFile(clean);
  const size_t sof = SegmentAt(good, 0xC0), dht = SegmentAt(good, 0xC4), dqt = SegmentAt(good, 0xDB),
               sos = SegmentAt(good, 0xDA);
  ASSERT_TRUE(sof != kNone && dht != kNone && dqt != kNone && sos != kNone);
  ASSERT_EQ(Byte(good, sof + 9), 3);  // three components, each of three bytes
  const std::string frame = good.substr(sof, SegmentEnd(good, sof) - sof);
  const struct {
    const char* what;
    std::string bytes;
    bool converts;  // to the clean file's pixels
  } cases[] = {
      {"a single byte", std::string(1, '\0'), false},
      {"no start marker", good.substr(2), false},
      {"an end marker before the frame", Inserted(good, 2, "\xFF\xD9"), false},
      {"frame header length 0", Patched(good, sof + 2, std::string(2, '\0')), false},
      {"frame header length past the file", Patched(good, sof + 2, "\x7F\xFF"), false},
      {"frame header with 0 components", Patched(good, sof + 9, std::string(1, '\0')), false},
      {"frame width 0", Patched(good, sof + 7, std::string(2, '\0')), false},
      {"frame height 0", Patched(good, sof + 5, std::string(2, '\0')), false},
      {"sampling factor 0", Patched(good, sof + 11, std::string(1, '\0')), false},
      {"a second frame header", Inserted(good, sof, frame), false},
      {"lossless frame type", Patched(good, sof + 1, "\xC3"), false},
      {"Huffman table counts of garbage", Patched(good, dht + 5, std::string(16, '\xEE')), false},
      {"quantisation table number 7", Patched(good, dqt + 4, "\x07"), false},
      {"scan of a component the frame lacks", Patched(good, sos + 5, "\x09"), false},
      // Bytes the decoder skips on its way to a marker, with a warning at most.
      {"an unknown marker", Inserted(good, sof, "\xFF\x4A"), true},
      {"fill bytes", Inserted(good, sof, "\xFF\xFF\xFF"), true},
      {"stray bytes", Inserted(good, sof, "ab"), true},
  };
  const Rgb expected = Djpeg(clean);
  ASSERT_EQ(expected.width, 96);
  const std::string input = dir / "bad.jpg";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(input, c.bytes);
    EXPECT_EQ(Convert(input), c.converts ? "" : kStopped);
    EXPECT_EQ(ListFolder(out), c.converts ? Names{"bad.tga"} : Names{});
    if (c.converts) {
      EXPECT_EQ(ReadTarga(out + "bad.tga"), expected);
    }
    std::filesystem::remove(out + "bad.tga");
  }
}

TEST_F(HostileTest, ProgressiveJpegGivesTheBaselinePixels) {
  // The same pattern and quality, coded progressively: the same coefficients
  // in several scans, so the same pixels as the baseline file.
  const std::string baseline = Jpeg("baseline.jpg");
  const std::string progressive = ReadFile(Jpeg("progressive.jpg", 96, 64, 24, 90 | JPEG_PROGRESSIVE));
  ASSERT_NE(SegmentAt(progressive, 0xC2), kNone);
  ASSERT_EQ(SegmentAt(progressive, 0xC0), kNone);
  const Rgb expected = Djpeg(baseline);
  ASSERT_EQ(expected.width, 96);
  EXPECT_EQ(Convert(dir / "progressive.jpg"), "");
  EXPECT_EQ(ReadTarga(out + "progressive.tga"), expected);

  // Cut after its second scan: the coarser image the first scans hold.
  size_t second = progressive.find("\xFF\xDA");
  ASSERT_NE(second, kNone);
  second = progressive.find("\xFF\xDA", second + 2);
  const size_t third = progressive.find("\xFF\xDA", second + 2);
  ASSERT_NE(third, kNone);
  WriteFile(dir / "early.jpg", progressive.substr(0, third));
  EXPECT_EQ(Convert(dir / "early.jpg"), "");
  const Rgb coarse = ReadTarga(out + "early.tga");
  EXPECT_EQ(coarse, Djpeg(dir / "early.jpg"));
  EXPECT_EQ(coarse.width, 96);
  EXPECT_NE(coarse, expected);
  EXPECT_EQ(ListFolder(out), (Names{"early.tga", "progressive.tga"}));
}

TEST_F(HostileTest, MarkerAndScanBombsStopAtOnce) {
  // A 16 by 16 JPEG behind 300,000 empty application segments (1.2 MB), and
  // a progressive one whose frame header claims 65500 by 3816 pixels
  // followed by thousands of empty scans (a few tens of KB). Each used to
  // take minutes; past the segment or scan limit the file stops before any
  // pixel is decoded.
  const std::string small = ReadFile(Jpeg("small.jpg", 16, 16));
  std::string segments;
  for (int i = 0; i < 300000; ++i) segments += std::string("\xFF\xE5\x00\x02", 4);
  const std::string progressive = ReadFile(Jpeg("progressive.jpg", 16, 16, 24, 90 | JPEG_PROGRESSIVE));
  const size_t sof = SegmentAt(progressive, 0xC2);
  ASSERT_NE(sof, kNone);
  const std::string wide = Patched(progressive, sof + 5, "\x0E\xE8\xFF\xDC");  // 3816 high, 65500 wide
  const std::string emptyScan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
  auto withScans = [&](const std::string& jpeg, int count) {
    std::string scans;
    for (int i = 0; i < count; ++i) scans += emptyScan;
    return jpeg.substr(0, jpeg.size() - 2) + scans + "\xFF\xD9";
  };
  const struct {
    const char* what;
    std::string bytes;
  } bombs[] = {
      {"300,000 segments", Inserted(small, 2, segments)},
      {"300,000 segments after the frame header", Inserted(small, SegmentAt(small, 0xDA), segments)},
      {"2,000 empty scans", withScans(wide, 2000)},
      {"20,000 empty scans", withScans(wide, 20000)},
      // Progressive and arithmetic-coded, claiming 250 megapixels: in 4 KB
      // (far less than a bit per block), and in 1.5 MB with 20 scans (scans
      // times pixels past the bound). Each cost gigabytes and seconds.
      {"250 megapixels in 4 KB", test::ClaimJpeg(15800, 15800, 3, 128, 2000)},
      {"250 megapixels and 20 scans", test::ClaimJpeg(15800, 15800, 3, 20, 1500000)},
  };
  for (const auto& b : bombs) {
    SCOPED_TRACE(b.what);
    WriteFile(dir / "bomb.jpg", b.bytes);
    EXPECT_EQ(Convert(dir / "bomb.jpg"), kStopped);
    EXPECT_EQ(ListFolder(out), Names{});
  }
  // Well below the limits the same files convert to what they hold.
  WriteFile(dir / "some.jpg", Inserted(small, 2, segments.substr(0, 4 * 1000)));
  WriteFile(dir / "scans.jpg", withScans(progressive, 50));
  EXPECT_EQ(Convert(dir / "some.jpg"), "");
  EXPECT_EQ(Convert(dir / "scans.jpg"), "");
  EXPECT_EQ(ReadTarga(out + "some.tga"), Djpeg(dir / "small.jpg"));
  EXPECT_EQ(ReadTarga(out + "scans.tga"), Djpeg(dir / "scans.jpg"));
}

TEST_F(HostileTest, ResizeTargetsBeyondThePixelLimitStop) {
  // A resize may not ask for more than a loaded image may hold (250 million
  // pixels), nor for a side that Targa's 16-bit sizes cannot hold (a header
  // saying 4464 by 300 for 70000 by 300); sizes beyond the int range are
  // refused too, not wrapped.
  const std::string tiny = Jpeg("tiny.jpg", 16, 16);
  const std::vector<std::string> asks[] = {
      {"--width=70000", "--height=300"},
      {"--width=1", "--height=249000000"},
      {"--width=20000", "--height=20000"},
      {"--width=20000", "--height=20000", "--keep-aspect-ratio"},
      {"--width=2147483647", "--width-unit=percent", "--height=10"},
      {"--width=2147483647", "--width-unit=percent", "--height=2147483647", "--height-unit=percent"},
      {"--width=2147483647", "--height=2147483647", "--keep-aspect-ratio"},
  };
  for (const auto& ask : asks) {
    std::string trace;
    for (const std::string& option : ask) trace += option + " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(Convert(tiny, ask), kStopped);
    EXPECT_EQ(ListFolder(out), Names{});
  }
  // Within the limit a resize goes on.
  EXPECT_EQ(Convert(tiny, {"--width=40", "--height=20", "--width-unit=pixels"}), "");
  EXPECT_EQ(ListFolder(out), Names{"tiny.tga"});
  EXPECT_EQ(ReadTarga(out + "tiny.tga").width, 40);
}

TEST_F(HostileTest, GreyAndCmykJpegsConvertToTheirColours) {
  const std::string grey = Jpeg("grey.jpg", 40, 24, 8);
  ASSERT_EQ(Byte(ReadFile(grey), SegmentAt(ReadFile(grey), 0xC0) + 9), 1);
  EXPECT_EQ(Convert(grey), "");
  unsigned bpp = 0;
  const Rgb greyOut = ReadTarga(out + "grey.tga", &bpp);
  EXPECT_EQ(bpp, 8u);
  EXPECT_EQ(greyOut, Djpeg(grey));

  // Four 16 by 16 blocks of white, cyan, black and red as CMYK (stored the
  // Adobe way, inverted): converted to RGB, they keep their colours.
  const std::string cmyk = dir / "cmyk.jpg";
  const auto py = test::RunProgram("/usr/bin/python3",
                                   {"-c",
                                    "import sys; from PIL import Image; im = Image.new('CMYK', (64, 16));"
                                    "[im.paste(c, (16 * i, 0, 16 * i + 16, 16)) for i, c in "
                                    "enumerate([(0, 0, 0, 0), (255, 0, 0, 0), (0, 0, 0, 255), (0, 255, 255, 0)])];"
                                    "im.save(sys.argv[1], quality=95)",
                                    cmyk});
  ASSERT_EQ(py.exitCode, 0) << py.err;
  const std::string cmykBytes = ReadFile(cmyk);
  ASSERT_EQ(Byte(cmykBytes, SegmentAt(cmykBytes, 0xC0) + 9), 4);
  EXPECT_EQ(Convert(cmyk), "");
  const Rgb colours = ReadTarga(out + "cmyk.tga", &bpp);
  EXPECT_EQ(bpp, 24u);
  ASSERT_EQ(colours.width, 64);
  const int expected[4][3] = {{255, 255, 255}, {0, 255, 255}, {0, 0, 0}, {255, 0, 0}};
  for (int block = 0; block < 4; ++block)
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(Byte(colours.bytes, (8 * 64 + 16 * block + 8) * 3 + channel), expected[block][channel], 4)
          << block << " " << channel;
  EXPECT_EQ(ListFolder(out), (Names{"cmyk.tga", "grey.tga"}));
}

TEST_F(HostileTest, LinksAndPathLengths) {
  const std::string good = Jpeg("good.jpg");
  ASSERT_EQ(symlink("y.jpg", (dir / "x.jpg").c_str()), 0);
  ASSERT_EQ(symlink("x.jpg", (dir / "y.jpg").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.jpg", (dir / "dangling.jpg").c_str()), 0);
  ASSERT_EQ(symlink("good.jpg", (dir / "link.jpg").c_str()), 0);
  EXPECT_EQ(Convert(dir / "x.jpg"), kInvalidInput);
  EXPECT_EQ(Convert(dir / "dangling.jpg"), kInvalidInput);
  EXPECT_EQ(ListFolder(out), Names{});
  // A link is named by itself, not by its target.
  EXPECT_EQ(Convert(dir / "link.jpg"), "");
  EXPECT_EQ(ListFolder(out), Names{"link.tga"});
  char target[16] = {};
  ASSERT_EQ(readlink((dir / "x.jpg").c_str(), target, sizeof target - 1), 5);
  EXPECT_STREQ(target, "y.jpg");

  // An input path of 4000 characters (the limit is PATH_MAX, 4096): the
  // output goes beside it.
  std::string deep = dir.path() + std::string(200 - dir.path().size(), 'd');
  while (deep.size() < 3800) {
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep.size();
    deep.append(1, '/').append(199, 'd');
  }
  deep.resize(3800);
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  const std::string name = std::string(4000 - deep.size() - 5, 'p');
  const std::string longInput = deep + "/" + name + ".jpg";
  ASSERT_EQ(longInput.size(), 4000u);
  WriteFile(longInput, ReadFile(good));
  EXPECT_EQ(Convert(longInput, {"-o", deep}), "");
  EXPECT_EQ(ListFolder(deep), (Names{name + ".jpg", name + ".tga"}));
  EXPECT_EQ(ReadTarga(deep + "/" + name + ".tga"), Djpeg(good));
  // An output path past PATH_MAX, or a name past NAME_MAX, cannot be
  // written: the file stops and nothing is left.
  std::filesystem::remove(deep + "/" + name + ".tga");
  EXPECT_EQ(Convert(longInput, {"-o", deep, "--filename-mask=" + std::string(100, 'x') + "%filename%.%ext%"}),
            kStopped);
  EXPECT_EQ(Convert(good, {"--filename-mask=" + std::string(NAME_MAX, 'n') + ".%ext%"}), kStopped);
  EXPECT_EQ(ListFolder(deep), Names{name + ".jpg"});
  EXPECT_EQ(ListFolder(out), Names{"link.tga"});

  // An input past PATH_MAX, made through folder handles: no call can open
  // it by its name, so it is not there.
  int folder = open(deep.c_str(), O_DIRECTORY | O_RDONLY);
  std::string tooLong = deep;
  for (int level = 0; level < 2; ++level) {
    const std::string sub(200, static_cast<char>('e' + level));
    ASSERT_EQ(mkdirat(folder, sub.c_str(), 0755), 0);
    const int next = openat(folder, sub.c_str(), O_DIRECTORY | O_RDONLY);
    close(folder);
    folder = next;
    tooLong += "/" + sub;
  }
  ASSERT_GE(folder, 0);
  const int file = openat(folder, "photo.jpg", O_WRONLY | O_CREAT, 0644);
  close(folder);
  ASSERT_GE(file, 0);
  const std::string bytes = ReadFile(good);
  ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(file);
  tooLong += "/photo.jpg";
  ASSERT_GT(tooLong.size(), static_cast<size_t>(PATH_MAX));
  EXPECT_EQ(Convert(tooLong), kInvalidInput);
}

TEST_F(HostileTest, NamesWithNewlinesAndInvalidUtf8) {
  const std::string source = ReadFile(Jpeg("source.jpg"));
  // A newline is a character of the name; the debug lines print the path as
  // it is.
  const std::string newline = dir / "two\nlines.jpg";
  WriteFile(newline, source);
  const auto r = RunTarnwick({"-q", "-d", "-i", newline, "-o", out});
  EXPECT_EQ(r.exitCode, 0);
  const std::string tail = "Processing: " + newline + "\nSaving As: " + out + "two\nlines.tga\nOK\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(ListFolder(out), Names{"two\nlines.tga"});

  // Bytes that are no UTF-8 pass through the case mappings unchanged, next
  // to a letter that maps.
  const std::string bad = "\xFF\xFE";
  const std::string raw = bad + "caf\xC3\xA9\x80";
  WriteFile(dir / (raw + ".jpg"), source);
  EXPECT_EQ(Convert(dir / (raw + ".jpg"), {"--filename-mask=%filename[u]%_%filename[t]%.%ext%"}), "");
  EXPECT_EQ(ListFolder(out), (Names{"two\nlines.tga", bad + "CAF\xC3\x89\x80_" + raw + ".tga"}));
  EXPECT_EQ(ListFolder(dir.path()), (Names{"out", "source.jpg", "two\nlines.jpg", raw + ".jpg"}));
}

TEST_F(HostileTest, ExistingOutputNames) {
  const std::string jpg = Jpeg("photo.jpg");
  const std::string elsewhere = dir / "elsewhere.tga";
  WriteFile(elsewhere, "not to be touched");
  // A folder in the way: the file stops and the folder keeps what it holds.
  ASSERT_EQ(mkdir((out + "photo.tga").c_str(), 0755), 0);
  WriteFile(out + "photo.tga/inside", "kept");
  EXPECT_EQ(Convert(jpg), kStopped);
  EXPECT_EQ(ListFolder(out), Names{"photo.tga"});
  EXPECT_EQ(ReadFile(out + "photo.tga/inside"), "kept");
  std::filesystem::remove_all(out + "photo.tga");
  // A link in the way is replaced by the new file; what it pointed to stays.
  ASSERT_EQ(symlink(elsewhere.c_str(), (out + "photo.tga").c_str()), 0);
  EXPECT_EQ(Convert(jpg), "");
  EXPECT_EQ(ReadFile(elsewhere), "not to be touched");
  struct stat st {};
  ASSERT_EQ(lstat((out + "photo.tga").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadTarga(out + "photo.tga"), Djpeg(jpg));
  // A read-only file of that name is replaced like any other.
  chmod((out + "photo.tga").c_str(), 0444);
  EXPECT_EQ(Convert(jpg, {"--tga-bpp=16"}), "");
  unsigned bpp = 0;
  ReadTarga(out + "photo.tga", &bpp);
  EXPECT_EQ(bpp, 16u);
  EXPECT_EQ(ListFolder(out), Names{"photo.tga"});
}

TEST_F(HostileTest, InputThatShrinksWhileItIsConverted) {
  // The input is cut short and written again, over and over, while a run
  // converts it: the run sees a whole, a cut or a tiny file, never a fault.
  // (Read through a mapping, a cut under the decoder ended the run with
  // SIGBUS nearly every time. The race is not forced, only made likely.)
  const std::string whole = ReadFile(Jpeg("big.jpg", 3000, 2000));
  const std::string input = dir / "moving.jpg";
  for (int round = 0; round < 3; ++round) {
    WriteFile(input, whole);
    std::atomic<bool> done{false};
    test::RunResult r;
    std::thread run([&] {
      r = RunTarnwick({"-q", "-i", input, "-o", out});
      done = true;
    });
    const int fd = open(input.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    while (!done) {
      ASSERT_EQ(ftruncate(fd, 1000), 0);
      ASSERT_EQ(pwrite(fd, whole.data(), whole.size(), 0), static_cast<ssize_t>(whole.size()));
    }
    close(fd);
    run.join();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out == "" || r.out == kStopped) << r.out;
    const Names names = ListFolder(out);
    EXPECT_TRUE(names.empty() || names == Names{"moving.tga"}) << names.size();
    std::filesystem::remove(out + "moving.tga");
  }
}

// A small file system mounted over a folder, unmounted at the end.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    mounted_ =
        geteuid() == 0 &&
        test::RunProgram("mount", {"-t", "tmpfs", "-o", std::string("size=") + size, "tmpfs", folder}).exitCode == 0;
  }
  ~SmallDisk() {
    if (mounted_) test::RunProgram("umount", {folder_});
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(HostileTest, DiskFillsUpDuringTheSave) {
  const SmallDisk disk(out, "64k");
  if (!disk.mounted())
    GTEST_SKIP() << "no tmpfs can be mounted here; pipeline_test's FailedSaveKeepsTheOldFile injects the "
                    "failed write instead";
  // 200 by 200 at 24 bits is 120000 bytes, more than the disk holds.
  const std::string jpg = Jpeg("big.jpg", 200, 200);
  const std::string previous(20000, 'p');
  WriteFile(out + "big.tga", previous);
  EXPECT_EQ(Convert(jpg), kStopped);
  EXPECT_EQ(ReadFile(out + "big.tga"), previous);
  EXPECT_EQ(ListFolder(out), Names{"big.tga"});
  // A file that fits is written on the same disk.
  EXPECT_EQ(Convert(Jpeg("small.jpg", 40, 30)), "");
  EXPECT_EQ(ReadTarga(out + "small.tga"), Djpeg(dir / "small.jpg"));
  EXPECT_EQ(ListFolder(out), (Names{"big.tga", "small.tga"}));
}

TEST_F(HostileTest, MasksStayInsideTheOutputFolder) {
  const std::string jpg = Jpeg("photo.jpg");
  WriteFile(dir / "...jpg", ReadFile(jpg));  // its name without extension is ".."
  ASSERT_EQ(mkdir((out + "sub").c_str(), 0755), 0);
  // A lower-case name (the mask is lower-cased) in the real /tmp, which a
  // mask must not reach.
  const std::string outside = "tarnwick-hostile-" + std::to_string(getpid()) + ".tga";
  const struct {
    const char* input;
    std::string mask;
    std::string name;     // the mask's name, as the debug lines show it
    std::string written;  // below the output folder; empty when the file stops
  } cases[] = {
      {"photo.jpg", "sub/%filename%.%ext%", "sub/photo.tga", "sub/photo.tga"},
      {"photo.jpg", "sub/./%filename%.%ext%", "sub/./photo.tga", "sub/photo.tga"},
      // Only a doubled separator after the output folder: a subfolder.
      {"photo.jpg", "/sub/%filename%.%ext%", "/sub/photo.tga", "sub/photo.tga"},
      // A backslash is a plain character of a name here.
      {"photo.jpg", "..\\%filename%.%ext%", "..\\photo.tga", "..\\photo.tga"},
      // No tmp folder below the output folder.
      {"photo.jpg", "/tmp/" + outside, "/tmp/" + outside, ""},
      {"photo.jpg", "../%filename%.%ext%", "../photo.tga", ""},
      {"photo.jpg", "sub/../../%filename%.%ext%", "sub/../../photo.tga", ""},
      {"photo.jpg", "sub/../%filename%.%ext%", "sub/../photo.tga", ""},
      {"photo.jpg", "..", "..", ""},
      {"...jpg", "%filename%/%n%.%ext%", "../00001.tga", ""},
  };
  const Names parent = ListFolder(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    const auto r = RunTarnwick({"-q", "-d", "-i", dir / c.input, "-o", out, "--filename-mask=" + c.mask});
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> lines = test::Lines(r.out);
    const std::vector<std::string> tail = c.written.empty()
                                              ? Names{"Saving As: " + out + c.name, "Not OK", "Conversion stopped"}
                                              : Names{"Saving As: " + out + c.name, "OK"};
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(Names(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
    EXPECT_EQ(ListFolder(dir.path()), parent);
    EXPECT_FALSE(test::Exists("/tmp/" + outside));
    Names found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
      if (!entry.is_directory()) found.push_back(entry.path().string().substr(out.size()));
    EXPECT_EQ(found, c.written.empty() ? Names{} : Names{c.written});
    for (const std::string& name : found) std::filesystem::remove(out + name);
  }
  // With a tmp folder below the output folder, the absolute-looking mask
  // writes there.
  ASSERT_EQ(mkdir((out + "tmp").c_str(), 0755), 0);
  EXPECT_EQ(Convert(jpg, {"--filename-mask=/tmp/" + outside}), "");
  EXPECT_TRUE(test::Exists(out + "tmp/" + outside));
  EXPECT_FALSE(test::Exists("/tmp/" + outside));
}

TEST_F(HostileTest, PlantedLinksInTheOutputFolder) {
  const std::string jpg = Jpeg("photo.jpg");
  const std::string elsewhere = dir / "elsewhere/";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((out + "real").c_str(), 0755), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (out + "sub").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere", (out + "up").c_str()), 0);
  ASSERT_EQ(symlink("real", (out + "alias").c_str()), 0);
  // A link in the output name's place is replaced, never written through.
  WriteFile(elsewhere + "victim", "secret");
  ASSERT_EQ(symlink((elsewhere + "victim").c_str(), (out + "victim.tga").c_str()), 0);
  const struct {
    std::string mask;
    std::string written;  // below the output folder; empty when the file stops
  } cases[] = {
      {"sub/%filename%.%ext%", ""},
      {"up/%filename%.%ext%", ""},
      {"alias/%filename%.%ext%", "real/photo.tga"},
      {"victim.%ext%", "victim.tga"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(Convert(jpg, {"--filename-mask=" + c.mask}), c.written.empty() ? kStopped : "");
    EXPECT_EQ(ListFolder(elsewhere), Names{"victim"});
    EXPECT_EQ(ReadFile(elsewhere + "victim"), "secret");
    if (!c.written.empty()) {
      EXPECT_EQ(ReadTarga(out + c.written), Djpeg(jpg));
    }
  }
  EXPECT_EQ(ListFolder(out + "real"), Names{"photo.tga"});
  struct stat st {};
  ASSERT_EQ(lstat((out + "victim.tga").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A program of the tests' own, run under `timeout` so that a wait on a
// FIFO ends the test instead of hanging it.
test::RunResult RunWithin(int seconds, const std::vector<std::string>& args) {
  std::vector<std::string> all{std::to_string(seconds), TARNWICK_BIN};
  all.insert(all.end(), args.begin(), args.end());
  return test::RunProgram("timeout", all);
}

TEST_F(HostileTest, FifosAreNeverWaitedFor) {
  const std::string jpg = Jpeg("photo.jpg");
  ASSERT_EQ(mkfifo((dir / "profile.ini").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "logo.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {{"-q", "-i", jpg, "-o", out, "--profile=" + dir / "profile.ini"}, "Error: Invalid profile file\n"},
      {{"-q", "-i", jpg, "-o", out, "--wm-image=" + dir / "logo.png"}, "Error: Invalid watermark image\n"},
      {{"-q", "-i", dir / "fifo.jpg", "-o", out}, kInvalidInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    const auto r = RunWithin(60, c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.printed);
  }
  EXPECT_EQ(ListFolder(out), Names{});
}

TEST_F(HostileTest, WatermarkPaddingFarBeyondTheImage) {
  // Only the block's top-left corner (the box, all padding) can land on a
  // 16 by 16 image: a padding of 7800 gives the pixels a padding of 100
  // gives, without a canvas of 15600 by 15600 pixels.
  const std::string jpg = Jpeg("tiny.jpg", 16, 16);
  const std::vector<std::string> common{"--wm-text=Hello%eol%World", "--wm-back-color=FF0000", "--wm-back-opacity=200"};
  for (const char* antialiasing : {"", "--wm-text-antialiasing"}) {
    SCOPED_TRACE(antialiasing);
    std::filesystem::remove_all(out);
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    for (const std::string padding : {"100", "7800"}) {
      std::vector<std::string> args = common;
      args.push_back("--wm-text-padding=" + padding);
      args.push_back("--filename-mask=p" + padding + ".%ext%");
      if (*antialiasing != '\0') args.push_back(antialiasing);
      const auto r = RunTarnwick([&] {
        std::vector<std::string> all{"-q", "-i", jpg, "-o", out};
        all.insert(all.end(), args.begin(), args.end());
        return all;
      }());
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.exitCode, 0);
    }
    const Rgb narrow = ReadTarga(out + "p100.tga"), wide = ReadTarga(out + "p7800.tga");
    ASSERT_EQ(narrow.width, 16);
    EXPECT_EQ(wide, narrow);
    // Turned, only the corner that lands is drawn and turned too.
    std::vector<std::string> turned{
        "-q", "-i", jpg, "-o", out, "--wm-text-padding=7800", "--wm-text-rotation=30", "--filename-mask=turned.%ext%"};
    turned.insert(turned.end(), common.begin(), common.end());
    if (*antialiasing != '\0') turned.push_back(antialiasing);
    EXPECT_EQ(RunTarnwick(turned).out, "");
    EXPECT_EQ(ReadTarga(out + "turned.tga").width, 16);
    // The box covers the 6 by 6 pixels that the offsets of 10 leave at the
    // top left: reddened there, the plain image elsewhere.
    const Rgb plain = Djpeg(jpg);
    EXPECT_NE(narrow.Rows(0, 6).substr(0, 18), plain.Rows(0, 6).substr(0, 18));
    EXPECT_EQ(narrow.Rows(6, 10), plain.Rows(6, 10));
  }
}

TEST_F(HostileTest, LargeTurnedPictureWatermark) {
  // A 2048 by 2048 opaque picture turned by 45 degrees: the corner that the
  // cut keeps for a 96 by 64 image lies outside the turned square, so it is
  // all transparent and the image stays as a plain conversion gives it.
  // Only that corner is turned, not a bounding box of 2897 by 2897 pixels.
  const std::string jpg = Jpeg("photo.jpg");
  FIBITMAP* picture = FreeImage_Allocate(2048, 2048, 32);
  RGBQUAD colour{40, 200, 90, 255};
  FreeImage_FillBackground(picture, &colour);
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, picture, (dir / "logo.png").c_str(), PNG_Z_BEST_SPEED));
  FreeImage_Unload(picture);
  EXPECT_EQ(Convert(jpg, {"--filename-mask=plain.%ext%"}), "");
  for (const char* angle : {"--wm-image-rotation=45", "--wm-image-rotation=315"}) {
    SCOPED_TRACE(angle);
    EXPECT_EQ(Convert(jpg, {"--wm-image=" + dir / "logo.png", angle, "--filename-mask=turned.%ext%"}), "");
    EXPECT_EQ(ReadTarga(out + "turned.tga"), ReadTarga(out + "plain.tga"));
  }
  // Unturned, its corner covers the image but for the offsets.
  EXPECT_EQ(Convert(jpg, {"--wm-image=" + dir / "logo.png", "--filename-mask=flat.%ext%"}), "");
  const Rgb flat = ReadTarga(out + "flat.tga");
  ASSERT_EQ(flat.width, 96);
  EXPECT_EQ(flat.Rows(0, 1).substr(0, 3), std::string("\x5A\xC8\x28", 3));
}

TEST_F(HostileTest, FileDatesPast2038AreCopiedUnchanged) {
  const std::string jpg = Jpeg("photo.jpg");
  for (const std::time_t t : {std::time_t{7258118400}, std::time_t{2147483648}}) {  // 2200, 2038 + 1 s
    SCOPED_TRACE(t);
    const struct timespec set[2] = {{0, UTIME_OMIT}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, jpg.c_str(), set, 0), 0);
    EXPECT_EQ(Convert(jpg, {"--file-timestamp=original"}), "");
    struct stat st {};
    ASSERT_EQ(stat((out + "photo.tga").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, t);
  }
}

TEST_F(HostileTest, OutOfMemoryStopsWithoutAnAbort) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not run under an address-space limit";
#else
  // A 16 MB watermark text from a profile, under address-space limits from
  // too small for the start to enough for the whole text: a run ends with
  // its lines or an error line, never with a signal.
  const std::string jpg = Jpeg("photo.jpg");
  WriteFile(dir / "big.ini", "[CLI]\r\n--WM-TEXT=" + std::string(16 << 20, 'W') + "\r\n");
  for (const int megabytes : {64, 160, 240, 320}) {
    SCOPED_TRACE(megabytes);
    const auto r = test::RunProgram("sh", {"-c", "ulimit -v " + std::to_string(megabytes << 10) + "; exec \"$@\"", "sh",
                                           TARNWICK_BIN, "-q", "-i", jpg, "-o", out, "--profile=" + dir / "big.ini"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(r.out == kStopped || r.out == "" || r.out == "Error: Out of memory\n" ||
                r.out == "Error: Invalid watermark font\n")
        << r.out;
  }
#endif
}

}  // namespace
}  // namespace tarnwick
