// Fixtures shared by the engine's tests: plain and textured bitmaps, pixel
// comparison, the run context of a Targa run as the conversion start fills
// it, a setting's value as text, the write seam for a scope, and the
// reason a failure carried, from a conversion or from the lines of a run.
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "engine/ops/steps/step.h"
#include "engine/run/pipeline.h"
#include "engine/run_context.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace tarnwick::test {

// A bitmap of one colour. 8 bits hold the colour's grey (FreeImage's
// greyscale conversion of it), 32 bits add an opaque alpha channel.
FIBITMAP* Plain(int width, int height, Pixel colour, int bpp);

// Each channel of `a` within `tolerance` of `b`.
bool Near(Pixel a, Pixel b, int tolerance = 0);
// "(r,g,b)", for failure messages.
std::string Show(Pixel p);

// A picture file of width by height: the left `opaqueColumns` columns in
// `colour`, the rest fully transparent blue as a 32-bit PNG; in colour
// throughout for the other formats. Returns path.
std::string WritePicture(const std::string& path, FREE_IMAGE_FORMAT fif, int width, int height, Pixel colour,
                         int opaqueColumns);

// Fills `run` for a conversion into `outputFolder` (ending with "/") as
// Targa at the automatic depth, first run, counter at 1.
void PrepareTargaRun(RunContext& run, const std::string& outputFolder);

// The case of an image step: the console's default settings, a run context
// and the step context over both.
class StepTest : public ::testing::Test {
 public:
  void SetUp() override { Defaults(s, true, {}, 0); }
  StepContext Ctx() { return StepContext{s, run}; }

  Settings s;
  RunContext run;
};

struct BitmapSize {
  unsigned w, h, bpp;
};
BitmapSize SizeOf(FIBITMAP* dib);

// The bytes of the pixel at (x, y), counting rows from the top, for depths
// of 8 bits and more; pixels of 8 bits are palette indexes.
std::string PixelBytes(FIBITMAP* dib, int x, int yFromTop);
// Same size, depth and pixel bytes (every depth; rows compared whole).
bool SamePixels(FIBITMAP* a, FIBITMAP* b);

// A picture with texture in every byte, so that any difference of rounding
// shows: hard edges (overshooting filters clamp too) and a fixed
// pseudo-random grain. 8 bits get a plain grey palette.
FIBITMAP* Textured(int width, int height, int bpp);

// A setting's value as one comparable text ("nan" for any NaN).
std::string Show(const Settings& s, const SettingDef& def);

// Converts run.inputPath with ConvertOne and asserts that it failed for
// `expected` (the reason a batch prints) and that the output folder holds
// what it held before: EXPECT_TRUE(test::FailsWith(FailReason::DiskFull, s, run)).
::testing::AssertionResult FailsWith(FailReason expected, const Settings& s, RunContext& run);

// A console run of the program made inside this process (RunCommandLine),
// so that a call made to fail through the system-call table reaches it:
// its exit status and what it printed on standard output (err stays empty).
RunResult RunHere(const std::vector<std::string>& args);

// Asserts that the lines of out report path as failed for `expected`, with
// its text, as a batch line does ("Failed: <path>: <reason>"); when they
// report another reason, or none, says which.
::testing::AssertionResult ReportsFailure(const std::string& out, const std::string& path, FailReason expected);

// A write of the file layer's system-call table replaced for a scope: every
// write goes through hook until the guard ends and puts the real calls back.
struct WriteHookGuard {
  explicit WriteHookGuard(long (*hook)(int fd, const void* data, size_t size)) { FileSystemCalls().write = hook; }
  ~WriteHookGuard() { RestoreSystemCalls(); }
  WriteHookGuard(const WriteHookGuard&) = delete;
  WriteHookGuard& operator=(const WriteHookGuard&) = delete;
};

}  // namespace tarnwick::test
