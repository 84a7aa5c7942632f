// The Qt module is loaded only by runs that draw: the executable links no
// Qt, and a conversion without frame or watermark maps no Qt library.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ops/drawing.h"
#include "engine/run/pipeline.h"
#include "support/fixtures.h"

namespace tarnwick {
namespace {

using test::TempDir;

bool MapsHold(const std::string& text) { return test::ReadFile("/proc/self/maps").find(text) != std::string::npos; }

// What the dynamic loader reported (LD_DEBUG=libs) for one run of the binary.
std::string LoaderLog(const std::vector<std::string>& options, const TempDir& dir, const std::string& input) {
  const std::string log = dir / ("ld" + std::to_string(options.size()));
  std::vector<std::string> args{"-q", "-i", input, "-o", dir.path()};
  args.insert(args.end(), options.begin(), options.end());
  const test::RunResult result = test::RunTarnwick(args, {}, {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + log});
  EXPECT_EQ(result.out, "");
  std::string text;
  for (const std::string& name : test::ListFolder(dir.path()))
    if (name.starts_with("ld" + std::to_string(options.size()) + ".")) text += test::ReadFile(dir / name);
  EXPECT_FALSE(text.empty());
  return text;
}

TEST(DrawingLoadTest, QtOnlyWhenARunDraws) {
  TempDir dir;
  const std::string input = test::MakeJpeg(dir / "in.jpg", 40, 30);

  // The executable, which holds the base library, needs no Qt.
  const test::RunResult ldd = test::RunProgram("ldd", {TARNWICK_BIN});
  EXPECT_NE(ldd.out.find("libjpeg"), std::string::npos) << ldd.out;
  EXPECT_EQ(ldd.out.find("libtarnwick_base.so"), std::string::npos) << ldd.out;
  EXPECT_EQ(ldd.out.find("libQt6"), std::string::npos) << ldd.out;

  // In this process: a plain conversion loads nothing of Qt.
  Settings s;
  Defaults(s, true, {}, 0);
  RunContext run;
  test::PrepareTargaRun(run, dir.path());
  run.inputPath = input;
  PrepareDrawing(s, run);
  EXPECT_EQ(run.drawing, nullptr);
  ASSERT_TRUE(ConvertOne(s, run));
  EXPECT_FALSE(MapsHold("libQt6"));
  EXPECT_FALSE(MapsHold("libtarnwick_qt"));

  // A frame brings the module and Qt in, and is drawn.
  s.doFrame = 1;
  s.solidLeft = 5;
  s.solidLeftColor = "FF0000";
  PrepareDrawing(s, run);
  ASSERT_NE(run.drawing, nullptr);
  EXPECT_TRUE(MapsHold("libtarnwick_qt.so"));
  EXPECT_TRUE(MapsHold("libQt6Gui"));
  ASSERT_TRUE(ConvertOne(s, run));
  FIBITMAP* out = FreeImage_Load(FIF_TARGA, run.outputPath.c_str());
  ASSERT_NE(out, nullptr);
  const test::Pixel p = test::PixelAt(out, 2, 15);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 0);
  EXPECT_EQ(p.b, 0);
  FreeImage_Unload(out);

  // The built binary: the same, as the dynamic loader tells it.
  EXPECT_EQ(LoaderLog({}, dir, input).find("libQt6"), std::string::npos);
  const std::string framed = LoaderLog({"--fr-solid-left=5"}, dir, input);
  EXPECT_NE(framed.find("libQt6Gui"), std::string::npos);
  // The frame goes over the rows as they stream: no whole bitmap, so no
  // FreeImage either.
  EXPECT_EQ(framed.find("libfreeimage"), std::string::npos);
}

TEST(DrawingLoadTest, WithoutTheModule) {
  // The executable alone, without libtarnwick_qt.so.
  TempDir dir;
  test::WriteFile(dir / "tarnwick", test::ReadFile(TARNWICK_BIN));
  std::filesystem::permissions(dir / "tarnwick", std::filesystem::perms::owner_all);
  const std::string input = test::MakeJpeg(dir / "in.jpg", 40, 30);
  test::MakeJpeg(dir / "mark.jpg", 8, 8);
  // A frame or a picture watermark cannot be drawn: the file is not
  // converted, and a batch says why.
  for (const std::string& option : {std::string("--fr-solid-left=5"), "--wm-image=" + dir / "mark.jpg"}) {
    SCOPED_TRACE(option);
    const test::RunResult one = test::RunProgram(dir / "tarnwick", {"-q", "-i", input, "-o", dir.path(), option});
    EXPECT_EQ(one.exitCode, 0);  // a status only when asked for
    EXPECT_EQ(one.out, "Conversion stopped\n");
    const test::RunResult batch = test::RunProgram(
        dir / "tarnwick", {"-q", "--input-list=-", "-i", input, "-o", dir.path(), option, "--exit-status"});
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_NE(batch.out.find("Failed: " + input + ": drawing module missing\n"), std::string::npos) << batch.out;
    EXPECT_FALSE(test::Exists(dir / "in.tga"));
  }

  // A text cannot be drawn without a font: the run says so and writes
  // nothing.
  const test::RunResult text =
      test::RunProgram(dir / "tarnwick", {"-i", input, "-o", dir.path(), "--wm-text=Hi", "--wm-back-opacity=255"});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("Error: Invalid watermark font\n"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("Conversion complete"), std::string::npos) << text.out;
  EXPECT_FALSE(test::Exists(dir / "in.tga"));
}

}  // namespace
}  // namespace tarnwick
