/*
 * Backs the shared test helpers. It gives each test process its own XDG folders through a
 * GoogleTest global environment, and it provides temporary folders that remove themselves, file
 * and folder-listing helpers, and child processes whose two output pipes are drained together with
 * poll. The JPEG builders are built on JpegSegment: ExifSegment, JfxxSegment and the private
 * Frame, Scan and table helpers each return one marker segment, and FlatJpeg, ClaimJpeg and
 * AfterStart splice these into whole files. MakePattern and PixelAt both index rows bottom-up, as
 * FreeImage stores scan lines. ZoneGuard changes TZ for one scope and restores it afterward.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/retry.h"

extern char** environ;

namespace tarnwick::test {

bool UnderCi() {
  const char* ci = std::getenv("CI");
  // Only the exact value "true" counts, so "1" or "TRUE" still let tests skip.
  return ci != nullptr && std::string(ci) == "true";
}

std::string& IsolatedRoot() {
  static std::string root;
  return root;
}

void IsolateProcessEnvironment() {
  std::string& root = IsolatedRoot();
  // A non-empty root means the folders already exist, so the GUI main and the global environment
  // can both call this and only the first call creates them.
  if (!root.empty()) return;
  char tmpl[] = "/tmp/tarnwick-env-XXXXXX";
  root = mkdtemp(tmpl);
  std::filesystem::create_directories(root + "/config");
  std::filesystem::create_directories(root + "/runtime");
  // Owner-only rights, because the XDG base directory rules require the runtime folder to have
  // mode 0700.
  std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
}

namespace {

// Every test process gets folders of its own for configuration and the
// single-instance lock.
class IsolatedEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { IsolateProcessEnvironment(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(IsolatedRoot(), ec);
  }
};

// Registered during static initialisation, so GoogleTest runs its SetUp before the first test of
// any binary linking this file; GoogleTest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new IsolatedEnvironment);

// Reads both pipes as they fill, until each reaches its end: a child that
// writes much to one of them while the other stays open never blocks.
void ReadBoth(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    // A timeout of -1 waits without limit; a poll failure other than EINTR stops reading and keeps
    // whatever was already collected.
    if (RetryOnEintr([&] { return poll(fds, 2, -1); }) < 0) return;
    for (int i = 0; i < 2; ++i) {
      // Retired descriptors and those with no event this round are skipped; a hang-up also sets
      // revents, and the zero-length read it leads to retires that pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = RetryOnEintr([&] { return read(fds[i].fd, buf, sizeof buf); });
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        fds[i].fd = -1;  // poll skips negative descriptors
        --open;
      }
    }
  }
}

}  // namespace

TempDir::TempDir() {
  char tmpl[] = "/tmp/tarnwick-test-XXXXXX";
  path_ = mkdtemp(tmpl);
  // The trailing slash lets operator/ build child paths by plain concatenation, as in path_ +
  // "a.jpg".
  path_ += '/';
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make folders read-only; give the owner its rights back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added as each entry is visited, before the iterator descends into it, so a folder
    // left without read or search rights can still be entered and then emptied by remove_all.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code turns a missing or unreadable folder into an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_directory()) names.push_back(std::filesystem::relative(it->path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

FIBITMAP* MakePattern(int width, int height, int bpp) {
  FIBITMAP* dib = FreeImage_Allocate(width, height, bpp);
  if (bpp == 8) {
    RGBQUAD* pal = FreeImage_GetPalette(dib);
    // The grey-ramp palette maps index i to grey level i, so an 8-bit value stored in a pixel is
    // its brightness.
    for (int i = 0; i < 256; ++i) pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = static_cast<BYTE>(i);
  }
  const int bytes = bpp / 8;
  for (int y = 0; y < height; ++y) {
    // FreeImage stores rows bottom-up, so row y counted from the top lives in scan line height - 1
    // - y.
    BYTE* line = FreeImage_GetScanLine(dib, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      // Red spans 0 to 255 across the width: for width 16, x = 15 gives 15 * 255 / 15 = 255;
      // std::max keeps a width of 1 from dividing by zero.
      const int r = (x * 255) / std::max(1, width - 1);
      const int g = (y * 255) / std::max(1, height - 1);
      // The & 255 wraps blue: x + y = 70 gives 280 & 255 = 24.
      const int b = ((x + y) * 4) & 255;
      if (bpp == 8) {
        line[x] = static_cast<BYTE>((r + g) / 2);
      } else {
        line[x * bytes + FI_RGBA_RED] = static_cast<BYTE>(r);
        line[x * bytes + FI_RGBA_GREEN] = static_cast<BYTE>(g);
        line[x * bytes + FI_RGBA_BLUE] = static_cast<BYTE>(b);
        if (bytes == 4) line[x * bytes + FI_RGBA_ALPHA] = 255;
      }
    }
  }
  return dib;
}

std::string MakeJpeg(const std::string& path, int width, int height, int bpp, int quality) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  FIBITMAP* dib = MakePattern(width, height, bpp);
  FreeImage_Save(FIF_JPEG, dib, path.c_str(), quality);
  FreeImage_Unload(dib);
  return path;
}

std::string WithExifOrientation(const std::string& jpeg, int orientation) {
  return AfterStart(jpeg, ExifSegment(orientation, 3, ""));
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& extraEnv) {
  // If either pipe cannot be made, the default RunResult is returned, with exit code -1, and
  // nothing is started.
  int outPipe[2], errPipe[2];
  // Close-on-exec, so that a program started meanwhile by another thread
  // does not hold the write ends open.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    // Exit code 127, which shells use for a command that could not run, also marks a bad working
    // folder or a failed exec.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    // putenv keeps the pointers it is given; they stay valid because the child's copies of
    // extraEnv live until exec replaces the process.
    for (const std::string& kv : extraEnv) putenv(const_cast<char*>(kv.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or ReadBoth would never see the end of either pipe.
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  ReadBoth(outPipe[0], errPipe[0], result.out, result.err);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is mapped the way shells map it: signal 9 gives 128 + 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult RunTarnwick(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& extraEnv) {
  return RunProgram(TARNWICK_BIN, args, cwd, extraEnv);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

Pixel PixelAt(FIBITMAP* dib, int x, int yFromTop) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(dib)) / 8;
  // Bytes per pixel come from the bitmap's depth, 3 or 4, so the same code reads both layouts.
  const BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(FreeImage_GetHeight(dib)) - 1 - yFromTop);
  const BYTE* p = line + x * bytes;
  return {p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]};
}

std::string HugeClaimJpeg(const std::string& path) {
  std::string bytes = ReadFile(MakeJpeg(path, 16, 16));
  // The first SOF0 marker. After its two marker bytes come the length (2 bytes) and the precision
  // (1 byte), then height and width as big-endian 16-bit values at offsets 5 and 7.
  const size_t sof = bytes.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  // EXPECT_NE records the failure without stopping the test, so the file is left unchanged and
  // path is still returned.
  if (sof == std::string::npos) return path;
  bytes[sof + 5] = bytes[sof + 7] = '\xFF';
  bytes[sof + 6] = bytes[sof + 8] = '\xDC';
  WriteFile(path, bytes);
  return path;
}

std::string JpegSegment(uint8_t marker, const std::string& payload) {
  // The length counts its own two bytes but not the marker: a 10-byte payload gives 12, written
  // big-endian as 0x00 0x0C.
  const size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length)} +
         payload;
}

namespace {

// Low byte first, matching the little-endian "II" byte order that ExifSegment's TIFF header
// declares.
void Put16(std::string& s, uint32_t v) { s += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Entry(std::string& s, uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
  Put16(s, tag);
  Put16(s, type);
  Put32(s, count);
  Put32(s, value);
}

}  // namespace

std::string ExifSegment(int orientation, uint32_t orientationType, const std::string& thumbnail) {
  std::string tiff = std::string("II*\0", 4);
  Put32(tiff, 8);
  Put16(tiff, 1);
  Entry(tiff, 0x0112, orientationType, 1, static_cast<uint32_t>(orientation));
  // IFD1 follows IFD0, whose size is 8 header bytes + 2 for the entry count + 12 for its one entry
  // + 4 for the next-IFD offset, so IFD1 starts at 26.
  const uint32_t ifd1 = 8 + 2 + 12 + 4;
  Put32(tiff, thumbnail.empty() ? 0 : ifd1);
  if (!thumbnail.empty()) {
    Put16(tiff, 3);
    Entry(tiff, 0x0103, 3, 1, 6);
    // The thumbnail comes right after IFD1: 26 + 2 + 3 * 12 + 4 = 68, counted from the start of
    // the TIFF header.
    Entry(tiff, 0x0201, 4, 1, ifd1 + 2 + 3 * 12 + 4);
    Entry(tiff, 0x0202, 4, 1, static_cast<uint32_t>(thumbnail.size()));
    Put32(tiff, 0);
    tiff += thumbnail;
  }
  return JpegSegment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

std::string JfxxSegment(const std::string& thumbnail) {
  return JpegSegment(0xE0, std::string("JFXX\0\x10", 6) + thumbnail);
}

std::string AfterStart(const std::string& jpeg, const std::string& segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

namespace {

// A frame header: 8-bit samples, every component sampled 1 by 1 with
// quantization table 0.
std::string Frame(uint8_t marker, unsigned width, unsigned height, int components) {
  // Sample precision 8, then height before width, each big-endian, then the component count.
  std::string p{8,
                static_cast<char>(height >> 8),
                static_cast<char>(height),
                static_cast<char>(width >> 8),
                static_cast<char>(width),
                static_cast<char>(components)};
  for (int c = 1; c <= components; ++c) p += {static_cast<char>(c), 0x11, 0};
  return JpegSegment(marker, p);
}

// A scan header over components [first, first + count), tables 0.
std::string Scan(int first, int count, int ss, int se) {
  std::string p{static_cast<char>(count)};
  for (int c = first; c < first + count; ++c) p += {static_cast<char>(c), 0};
  p += {static_cast<char>(ss), static_cast<char>(se), 0};
  return JpegSegment(0xDA, p);
}

const std::string kQuantization = JpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\1'));

// A Huffman table whose one code, "0", stands for symbol 0.
std::string OneBitTable(int tableClass) {
  // The class goes in the high nibble with table id 0; the next 16 bytes count the codes of each
  // length, here one code of length 1.
  std::string p{static_cast<char>(tableClass << 4), 1};
  p += std::string(15, '\0');
  p += std::string(1, '\0');
  return JpegSegment(0xC4, p);
}

}  // namespace

std::string FlatJpeg(unsigned width, unsigned height, bool progressive) {
  // Blocks are counted in 64 bits so large sizes cannot wrap. For 100 by 50 there are 13 * 7 = 91
  // blocks: baseline needs 182 bits, or 23 zero bytes, and progressive needs 91 bits, or 12 bytes.
  const uint64_t blocks = uint64_t{(width + 7) / 8} * ((height + 7) / 8);
  const uint64_t bits = progressive ? blocks : 2 * blocks;
  return std::string("\xFF\xD8", 2) + kQuantization + Frame(progressive ? 0xC2 : 0xC0, width, height, 1) +
         OneBitTable(0) + OneBitTable(1) + Scan(1, 1, 0, progressive ? 0 : 63) +
         std::string(static_cast<size_t>((bits + 7) / 8), '\0') + "\xFF\xD9";
}

std::string ClaimJpeg(unsigned width, unsigned height, int components, int scans, size_t dataBytes) {
  std::string bytes = std::string("\xFF\xD8", 2) + kQuantization + Frame(0xCA, width, height, components) +
                      Scan(1, components, 0, 0) + std::string(dataBytes, '\0');
  // Later scans cover spectral bands 1 to 63 of component 1, with four zero bytes each; no Huffman
  // tables are written for these arithmetic-coded frames.
  for (int i = 1; i < scans; ++i) bytes += Scan(1, 1, 1, 63) + std::string(4, '\0');
  return bytes + "\xFF\xD9";
}

ZoneGuard::ZoneGuard(const char* zone) {
  const char* old = std::getenv("TZ");
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv("TZ", zone, 1);
  // tzset makes the C library read TZ again; without it, local-time conversions would keep the old
  // zone.
  tzset();
}

ZoneGuard::~ZoneGuard() {
  // If TZ was absent before, it is unset again rather than left holding a value.
  if (had_)
    setenv("TZ", old_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace tarnwick::test
