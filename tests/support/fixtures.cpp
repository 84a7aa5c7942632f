/*
 * Builds FreeImage bitmaps for tests (one colour, textured, or written to a file), compares and
 * prints pixels, fills a Targa run context, and checks conversion failures either straight from
 * ConvertOne or from the lines a console run printed. RunHere runs the command line inside this
 * process with standard output sent to an unlinked temporary file, so a system-call table changed
 * by the test reaches the run. Every bitmap returned belongs to the caller, who must unload it.
 */
#include "support/fixtures.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/startup.h"

namespace tarnwick::test {

FIBITMAP* Plain(int width, int height, Pixel colour, int bpp) {
  // The fill is made at 24 bits and converted afterwards, so an 8-bit result holds FreeImage's
  // grey of the colour; RGBQUAD stores blue first, hence b, g, r below.
  FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
  RGBQUAD q{static_cast<BYTE>(colour.b), static_cast<BYTE>(colour.g), static_cast<BYTE>(colour.r), 0};
  FreeImage_FillBackground(dib, &q);
  if (bpp == 24) return dib;
  // Any depth other than 8 or 24 becomes 32 bits.
  FIBITMAP* other = bpp == 8 ? FreeImage_ConvertTo8Bits(dib) : FreeImage_ConvertTo32Bits(dib);
  FreeImage_Unload(dib);
  return other;
}

bool Near(Pixel a, Pixel b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Show(Pixel p) {
  char text[48];
  std::snprintf(text, sizeof text, "(%d,%d,%d)", p.r, p.g, p.b);
  return text;
}

std::string WritePicture(const std::string& path, FREE_IMAGE_FORMAT fif, int width, int height, Pixel colour,
                         int opaqueColumns) {
  FIBITMAP* dib = FreeImage_Allocate(width, height, 32);
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < width; ++x) {
      const bool opaque = x < opaqueColumns;
      line[4 * x + FI_RGBA_RED] = static_cast<BYTE>(opaque ? colour.r : 0);
      line[4 * x + FI_RGBA_GREEN] = static_cast<BYTE>(opaque ? colour.g : 0);
      // Columns from opaqueColumns on get blue 255 and alpha 0.
      line[4 * x + FI_RGBA_BLUE] = static_cast<BYTE>(opaque ? colour.b : 255);
      line[4 * x + FI_RGBA_ALPHA] = static_cast<BYTE>(opaque ? 255 : 0);
    }
  }
  if (fif != FIF_PNG) {
    // The 24-bit conversion drops alpha and keeps only the red, green and blue bytes written
    // above.
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(dib);
    FreeImage_Unload(dib);
    dib = rgb;
  }
  // JPEG is saved with flag 100 (its quality), other formats with the default flags 0.
  FreeImage_Save(fif, dib, path.c_str(), fif == FIF_JPEG ? 100 : 0);
  FreeImage_Unload(dib);
  return path;
}

void PrepareTargaRun(RunContext& run, const std::string& outputFolder) {
  run.outputFolder = outputFolder;
  run.outputExtension = "tga";
  run.outputFormatId = FIF_TARGA;
  run.autoDepth = true;
  run.runNumber = 1;
  run.counter = 1;
}

BitmapSize SizeOf(FIBITMAP* dib) { return {FreeImage_GetWidth(dib), FreeImage_GetHeight(dib), FreeImage_GetBPP(dib)}; }

std::string PixelBytes(FIBITMAP* dib, int x, int yFromTop) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(dib)) / 8;
  const BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(FreeImage_GetHeight(dib)) - 1 - yFromTop);
  return std::string(reinterpret_cast<const char*>(line + x * bytes), static_cast<size_t>(bytes));
}

bool SamePixels(FIBITMAP* a, FIBITMAP* b) {
  const BitmapSize sa = SizeOf(a), sb = SizeOf(b);
  if (sa.w != sb.w || sa.h != sb.h || sa.bpp != sb.bpp) return false;
  // Bits per row rounded up to whole bytes, without the row padding: width 10 at 4 bits gives (40
  // + 7) / 8 = 5 bytes.
  const size_t bytes = (static_cast<size_t>(sa.w) * sa.bpp + 7) / 8;
  for (int y = 0; y < static_cast<int>(sa.h); ++y)
    if (std::memcmp(FreeImage_GetScanLine(a, y), FreeImage_GetScanLine(b, y), bytes) != 0) return false;
  return true;
}

::testing::AssertionResult FailsWith(FailReason expected, const Settings& s, RunContext& run) {
  // Listing the folder before and after catches any file a failed conversion left behind.
  const std::vector<std::string> before = ListFolder(run.outputFolder);
  FailReason reason = FailReason::None;
  const bool converted = ConvertOne(s, run, reason);
  const std::vector<std::string> after = ListFolder(run.outputFolder);
  // A success is reported first, then a wrong reason, and only then a changed folder.
  if (converted)
    return ::testing::AssertionFailure() << "converted, where it was to fail: \"" << ReasonText(expected) << "\"";
  if (reason != expected)
    return ::testing::AssertionFailure() << "failed with \"" << ReasonText(reason) << "\", not \""
                                         << ReasonText(expected) << "\"";
  if (after != before) return ::testing::AssertionFailure() << "failed, but changed the output folder";
  return ::testing::AssertionSuccess() << "failed with \"" << ReasonText(reason) << "\"";
}

RunResult RunHere(const std::vector<std::string>& args) {
  RunResult result;
  char name[] = "/tmp/tarnwick-out-XXXXXX";
  // mkstemp replaces the XXXXXX; unlinking at once leaves the file reachable only through fd.
  const int fd = mkstemp(name);
  if (fd < 0) return result;
  unlink(name);
  // Standard output goes to the nameless file for the run; the calls here
  // are the real ones, whatever the table holds.
  std::fflush(stdout);
  // The copy of the real standard output lets it be put back after the run.
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  RunCommandLine(args, "tarnwick", &result.exitCode);
  // Flushing before restoring makes the run's buffered output land in the file, not on the
  // terminal.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  char buf[65536];
  for (off_t at = 0;;) {
    // pread from offset 0, because after the run the file's position stands at its end.
    const ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    result.out.append(buf, static_cast<size_t>(n));
    at += n;
  }
  close(fd);
  return result;
}

::testing::AssertionResult ReportsFailure(const std::string& out, const std::string& path, FailReason expected) {
  const std::string start = "Failed: " + path + ": ";
  for (const std::string& line : Lines(out)) {
    // Only lines starting "Failed: <path>: " count; the first one decides the result.
    if (line.compare(0, start.size(), start) != 0) continue;
    const std::string carried = line.substr(start.size());
    if (carried == ReasonText(expected)) return ::testing::AssertionSuccess() << "failed with \"" << carried << "\"";
    return ::testing::AssertionFailure() << path << " failed with \"" << carried << "\", not \"" << ReasonText(expected)
                                         << "\"";
  }
  return ::testing::AssertionFailure() << "no line reports " << path << " as failed (\"" << ReasonText(expected)
                                       << "\") in:\n"
                                       << out;
}

FIBITMAP* Textured(int width, int height, int bpp) {
  FIBITMAP* dib = FreeImage_Allocate(width, height, bpp);
  if (dib == nullptr) return nullptr;
  if (bpp == 8) {
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    // Palette index i is grey i, so 8-bit pixel values read as grey levels.
    for (int i = 0; i < 256; ++i) palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  }
  // A fixed seed gives the same grain on every call; x counts bytes, not pixels.
  uint32_t seed = 99;
  const int bytes = bpp / 8;
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < width * bytes; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Band 0 or 200 plus grain 0 to 55 stays at most 255; byte 5 of row 0 gets 200 plus its
      // grain.
      line[x] = static_cast<BYTE>(((x / 5 + y / 3) % 2) * 200 + ((seed >> 24) & 55));
    }
  }
  return dib;
}

std::string Show(const Settings& s, const SettingDef& def) {
  if (def.type == SettingType::Float) {
    const float v = GetFloat(s, def);
    // Every NaN, whatever its sign, shows as "nan".
    return std::isnan(v) ? "nan" : std::to_string(v);
  }
  if (IsNumeric(def)) return std::to_string(GetInteger(s, def));
  return GetText(s, def);
}

}  // namespace tarnwick::test
