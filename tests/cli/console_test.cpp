// Runs the built executable on real JPEG files and checks its lines, its
// exit code and the files it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/instance_lock.h"
#include "support/fixtures.h"

namespace tarnwick {
namespace {

using test::Lines;
using test::RunTarnwick;

// The lines a run without -q prints before its progress lines, the last holding a single space;
// tests append the expected progress lines with Concat and compare the whole output line by line.
const std::vector<std::string> kBanner{"Tarnwick 2.7", "Copyright (c) 2026 Lumacraft. All rights reserved.",
                                       "http://www.lumacraft.example", " "};

// a is taken by value, so b is appended to a copy and the caller's vector stays as it was; the 4
// banner lines plus 6 progress lines give the 10 lines a plain run must print.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each test gets its own TempDir, so inputs made by Jpeg and the outputs of runs that pass
// dir.path() as the output folder share one fresh folder.
class ConsoleTest : public ::testing::Test {
 protected:
  // Writes a generated JPEG of the given size and depth under dir and returns its path, ready to
  // pass after -i; the default is 64 by 48 at 24 bits.
  std::string Jpeg(const std::string& name, int w = 64, int h = 48, int bpp = 24) {
    return test::MakeJpeg(dir / name, w, h, bpp);
  }
  test::TempDir dir;
};

// Every spelling, including the capitalised one with a value attached, must print only the version
// number and exit with 0.
TEST_F(ConsoleTest, VersionAndHelp) {
  for (const char* arg : {"-v", "-V", "--version", "--Version=abc"}) {
    const auto r = RunTarnwick({arg});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "2.7\n") << arg;
  }
  const auto help = RunTarnwick({"-h"});
  EXPECT_EQ(help.exitCode, 0);
  const std::vector<std::string> lines = Lines(help.out);
  // Asserted rather than expected, so the fixed indexes below, up to 35, cannot run past the end.
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], "Usage: tarnwick -i <filename> [options]");
  EXPECT_EQ(lines[4], "  tarnwick -i c:\\tmp\\example.jpg");
  EXPECT_EQ(lines[6], "  tarnwick -i c:\\tmp\\example.jpg -o d:\\converted --jpg-quality=95");
  EXPECT_EQ(lines[10], "  -h, -?, --help            Display this help and exit");
  EXPECT_EQ(lines[13], "  -c STR, --conversion=STR  Set output extension, STR = (jpg | bmp | ...)");
  EXPECT_EQ(lines[28], "    ...                     Refer documentation for all available options");
  EXPECT_EQ(lines[35], "  -v, --version             Display version information and exit");
  // Column 28 is where each description starts: in lines[10], 2 spaces, 14 characters of options
  // and 12 spaces come to 28. On these rows text must stand exactly there, so a shifted column
  // fails.
  for (size_t i : {10u, 11u, 12u, 17u, 24u, 27u, 32u, 33u, 34u}) EXPECT_NE(lines[i][28], ' ') << lines[i];
  // The other help spellings, upper case included, must print the same bytes.
  EXPECT_EQ(RunTarnwick({"-?"}).out, help.out);
  EXPECT_EQ(RunTarnwick({"--HELP"}).out, help.out);
}

TEST_F(ConsoleTest, PlainRunPrintsItsLinesAndWritesTheFile) {
  const std::string jpg = Jpeg("photo.jpg");
  const auto r = RunTarnwick({"-i", jpg, "-o", dir.path()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(r.out), Concat(kBanner, {"Preparing...", "Importing...", "Import complete, new files added: 1",
                                           "Converting...", "Conversion complete", "Files converted: 1 of 1"}));
  // The output keeps the input's stem and takes the tga extension, the default conversion shown in
  // the debug listings.
  EXPECT_TRUE(test::Exists(dir / "photo.tga"));
  // Quiet prints nothing on success.
  EXPECT_EQ(RunTarnwick({"-q", "-i", jpg, "-o", dir.path()}).out, "");
  // Without "-o" the output goes beside the input.
  std::filesystem::remove(dir / "photo.tga");
  // The long option form with an attached value, and no output folder, must still succeed.
  EXPECT_EQ(RunTarnwick({"-q", "--input=" + jpg}).exitCode, 0);
  EXPECT_TRUE(test::Exists(dir / "photo.tga"));
}

TEST_F(ConsoleTest, PauseAndWindowFacePaths) {
  // With no terminal on standard input no key can come: the pause does not
  // wait, but its prompt is printed after a run (not after an error).
  const auto paused = RunTarnwick({"-q", "-p", "-i", Jpeg("p.jpg"), "-o", dir.path()});
  // With -q the prompt is the only line, so it shows that the prompt follows a successful run.
  EXPECT_EQ(paused.out, "Press any key to exit.\n");
  // A bare -i is a parameter error; the output holds only the error line, so no prompt follows it.
  EXPECT_EQ(RunTarnwick({"-p", "-i"}).out, "Error: Incorrect number of parameters\n");
  // No input among the parameters: the window face, which says in one line
  // that there is no display to open it on, instead of aborting.
  const std::vector<std::string> noDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  // None of these argument sets has -i: a bare file, a setting alone, -U and -T with a folder all
  // start the window face.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {dir / "p.jpg"}, {"--width=5"}, {"-U"}, {"-T", dir.path()}}) {
    const auto r = RunTarnwick(args, {}, noDisplay);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "Tarnwick: no display to open the window on (is DISPLAY set?). Use \"tarnwick -i FILE\" to convert "
              "from the console, \"tarnwick -h\" for help.\n");
    // The message goes to standard output, and standard error stays empty.
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(test::Exists(dir / "tarnwick1.jpg"));
}

TEST_F(ConsoleTest, RunLengthFileReadsBackInAnIndependentDecoder) {
  const std::string jpg = Jpeg("rle.jpg", 50, 30);
  // Quiet prints nothing on success, so any text means the run failed and the file read below
  // would prove nothing.
  ASSERT_EQ(RunTarnwick({"-q", "-i", jpg, "-o", dir.path(), "--tga-compression=rle"}).out, "");
  const std::string tga = test::ReadFile(dir / "rle.tga");
  // Eighteen bytes is the Targa header, the same size TargaSize needs; the file must hold pixel
  // data past it.
  ASSERT_GT(tga.size(), 18u);
  EXPECT_EQ(tga[2], 10);  // run-length true colour
  // The second file comes from the same input without the compression option, under a fixed name
  // from the mask.
  ASSERT_EQ(RunTarnwick({"-q", "-i", jpg, "-o", dir.path(), "--filename-mask=plain.tga"}).out, "");
  // Pillow decodes both; the pixels must be the same.
  const auto py = test::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys; from PIL import Image, ImageChops; a=Image.open(sys.argv[1]); b=Image.open(sys.argv[2]);"
       "j=Image.open(sys.argv[3]).convert('RGB');"
       "print(a.size, a.mode, a.tobytes()==b.tobytes(), max(ImageChops.difference(j, b).getextrema())[1] <= 2)",
       dir / "rle.tga", dir / "plain.tga", jpg});
  // Same pixels in both files, and upright: the independent JPEG decoder
  // agrees with the Targa rows (a flipped file would differ widely).
  EXPECT_EQ(py.out, "(50, 30) RGB True True\n") << py.err;
}

TEST_F(ConsoleTest, DebugListingInOrder) {
  // The custom date is a local-clock date; the program inherits the zone.
  const test::ZoneGuard zone("UTC");
  const std::string jpg = Jpeg("d.jpg");
  // The options come in an order unlike the listing's, so the expected lines show that the listing
  // keeps its own order.
  const auto r = RunTarnwick({"-q",
                              "-d",
                              "-i",
                              jpg,
                              "-o",
                              dir.path(),
                              "--tga-bpp=16",
                              "--rotation=90",
                              "--rotation-back-color=FF0000",
                              "--width=50",
                              "--height=40",
                              "--width-unit=percent",
                              "--keep-aspect-ratio",
                              "--resize-algorithm=lanczos",
                              "--flip-vertical",
                              "--gamma=2.2",
                              "--greyscale",
                              "--threshold=100",
                              "--filename-mask=%filename%_%bpp%.%ext%",
                              "--file-timestamp=custom",
                              "--file-timestamp-custom=86400"});
  EXPECT_EQ(r.exitCode, 0);
  // Only the width takes the percent unit; the height stays in pixels. The mask
  // %filename%_%bpp%.%ext% turns input d with 16 bits into d_16.tga, and Saving As joins it
  // straight onto dir.path(), which therefore ends in a slash.
  const std::vector<std::string> expected{
      "Input: " + jpg,
      "Output: " + dir.path(),
      "Conversion: tga",
      "TGA BPP: 16",
      "TGA Compression: none",
      "Image Rotation Type: simple",
      "Image Rotation: 90",
      "Image Rotation Back Color: FF0000",
      "Width: 50 percent",
      "Height: 40 pixels",
      "Keep Aspect Ratio: 1",
      "Image Resize Type: allimages",
      "Image Resize Algorithm: lanczos",
      "Flip Horizontal: 0",
      "Flip Vertical: 1",
      "Brightness: 0",
      "Contrast: 0",
      "Gamma: 2.20",
      "Invert: 0",
      "Greyscale: 1",
      "Image Threshold: 100",
      "Frame: none",
      "Watermark: none",
      "Filename Mask: %filename%_%bpp%.%ext%",
      "File Timestamp: custom",
      "Custom Timestamp: 86400",
      "Keep Subfolders: 1",
      "Processing: " + jpg,
      "Saving As: " + dir.path() + "d_16.tga",
      "OK",
  };
  EXPECT_EQ(Lines(r.out), expected);
  struct stat st {};
  ASSERT_EQ(stat((dir / "d_16.tga").c_str(), &st), 0);
  // The custom value 86400 becomes the file's modification time in seconds as given.
  EXPECT_EQ(st.st_mtime, 86400);
}

TEST_F(ConsoleTest, DebugListingOfFrameAndWatermarkSettings) {
  const std::string jpg = Jpeg("w.jpg");
  // A file that merely holds some text passes as a watermark image here: the listing runs on to
  // the filename mask without an error line.
  test::WriteFile(dir / "mark.png", "not empty");
  const auto r =
      RunTarnwick({"-q", "-d", "-i", jpg, "-o", dir.path(), "--fr-solid-left=4", "--fr-solid-top-color=00FF00",
                   "--wm-image=" + (dir / "mark.png"), "--wm-image-opacity=128", "--wm-image-position=topleft",
                   "--wm-image-x-offset=3", "--wm-image-rotation=15"});
  const std::vector<std::string> lines = Lines(r.out);
  // Settings not given show their defaults: black frame colours, opacity 255, the image boundary,
  // fixed size, and a y offset of 10 next to the x offset of 3.
  const std::vector<std::string> block{
      "Frame: solid",
      "Frame left: 4",
      "Frame right: 0",
      "Frame top: 0",
      "Frame bottom: 0",
      "Frame left color: 000000",
      "Frame right color: 000000",
      "Frame top color: 00FF00",
      "Frame bottom color: 000000",
      "Frame opacity: 255",
      "Watermark: image",
      "Watermark image: " + (dir / "mark.png"),
      "Watermark greyscale: 0",
      "Watermark opacity: 128",
      "Watermark boundary: image",
      "Watermark position: topleft",
      "Watermark offset (x/y): 3/10",
      "Watermark rotation: 15",
      "Watermark size/mode: fixed",
      "Filename Mask: %filename%.%ext%",
  };
  // Preceding lines hold the temporary paths, so the block is found by its first line rather than
  // by index.
  const auto at = std::find(lines.begin(), lines.end(), "Frame: solid");
  ASSERT_NE(at, lines.end()) << r.out;
  // min clamps the slice to the lines that remain, so a listing cut short compares unequal instead
  // of reading past the end.
  EXPECT_EQ(std::vector<std::string>(
                at, at + static_cast<long>(std::min(block.size(), static_cast<size_t>(lines.end() - at)))),
            block);
}

// The whole standard output of debug runs, byte for byte: every listed
// setting with its label and form, and where a failed check cuts the listing.
TEST_F(ConsoleTest, DebugListingBytes) {
  const std::string jpg = Jpeg("x.jpg");
  // Each case lists only its extra options; in the second, the quoted text given as two arguments
  // must come out joined by one space without its quotes ("A b"). The defaults case shows that
  // unset groups such as rotation, resize and brightness are left out of the listing.
  const struct {
    // Appended after -q -d, the input and the output folder, so a case only names what differs
    // from the defaults.
    std::vector<std::string> args;
    const char* out;  // "@IN@" stands for the input, "@DIR@" for the folder
  } cases[] = {
      {{},
       "Input: @IN@\nOutput: @DIR@\nConversion: tga\nTGA BPP: 0\nTGA Compression: none\nFlip Horizontal: 0\n"
       "Flip Vertical: 0\nGreyscale: 0\nFrame: none\nWatermark: none\nFilename Mask: %filename%.%ext%\n"
       "File Timestamp: current\nKeep Subfolders: 1\nProcessing: @IN@\nSaving As: @DIR@x.tga\nOK\n"},
      {{"--tga-compression=rle",
        "--rotation-type=advanced",
        "--rotation=-30",
        "--height=25",
        "--height-unit=percent",
        "--resize-type=largeimages",
        "--flip-horizontal",
        "--brightness=-100",
        "--contrast=100",
        "--invert",
        "--fr-solid-bottom=2",
        "--fr-solid-opacity=9",
        "--wm-text=\"A",
        "b\"",
        "--wm-font-size=9",
        "--wm-font-leading=-2",
        "--wm-font-color=00FF00",
        "--wm-font-style=bolditalic",
        "--wm-font-effect=underline",
        "--wm-text-antialiasing",
        "--wm-text-alignment=right",
        "--wm-text-padding=3",
        "--wm-text-opacity=7",
        "--wm-back-color=0000FF",
        "--wm-back-opacity=200",
        "--wm-text-boundary=frame",
        "--wm-text-position=middlecenter",
        "--wm-text-x-offset=-4",
        "--wm-text-y-offset=5",
        "--wm-text-rotation=45",
        "--file-timestamp=original",
        "--no-subfolders",
        "--width=30"},
       "Input: @IN@\nOutput: @DIR@\nConversion: tga\nTGA BPP: 0\nTGA Compression: rle\n"
       "Image Rotation Type: advanced\nImage Rotation: -30\nImage Rotation Back Color: 000000\nWidth: 30 pixels\n"
       "Height: 25 percent\nKeep Aspect Ratio: 0\nImage Resize Type: largeimages\nImage Resize Algorithm: bicubic\n"
       "Flip Horizontal: 1\nFlip Vertical: 0\nBrightness: -100\nContrast: 100\nGamma: 1.00\nInvert: 1\n"
       "Greyscale: 0\nFrame: solid\nFrame left: 0\nFrame right: 0\nFrame top: 0\nFrame bottom: 2\n"
       "Frame left color: 000000\nFrame right color: 000000\nFrame top color: 000000\nFrame bottom color: 000000\n"
       "Frame opacity: 9\nWatermark: text\nWatermark text: A b\nWatermark font: Arial\nWatermark font size: 9\n"
       "Watermark font leading: -2\nWatermark font color: 00FF00\nWatermark font style: bolditalic\n"
       "Watermark font effect: underline\nWatermark text antialiasing: 1\nWatermark text alignment: right\n"
       "Watermark text padding: 3\nWatermark text opacity: 7\nWatermark background color: 0000FF\n"
       "Watermark background opacity: 200\nWatermark boundary: frame\nWatermark position: middlecenter\n"
       "Watermark offset (x/y): -4/5\nWatermark rotation: 45\nWatermark size/mode: fixed\n"
       "Filename Mask: %filename%.%ext%\nFile Timestamp: original\nKeep Subfolders: 0\nProcessing: @IN@\n"
       "Saving As: @DIR@x.tga\nOK\n"},
      // A failed check ends the listing right after the line it checks.
      {{"--height=5", "--width-unit=percent"},
       "Input: @IN@\nOutput: @DIR@\nConversion: tga\nTGA BPP: 0\nTGA Compression: none\nWidth: 0 percent\n"
       "Error: Invalid width value\n"},
      {{"--width=5", "--gamma=2", "--contrast=101"},
       "Input: @IN@\nOutput: @DIR@\nConversion: tga\nTGA BPP: 0\nTGA Compression: none\nWidth: 5 pixels\n"
       "Height: 0 pixels\nError: Invalid height value\n"},
      {{"--contrast=-101", "--gamma=20"},
       "Input: @IN@\nOutput: @DIR@\nConversion: tga\nTGA BPP: 0\nTGA Compression: none\nFlip Horizontal: 0\n"
       "Flip Vertical: 0\nBrightness: 0\nContrast: -101\nError: Invalid contrast value\n"},
      {{"--gamma=0.001"},
       "Input: @IN@\nOutput: @DIR@\nConversion: tga\nTGA BPP: 0\nTGA Compression: none\nFlip Horizontal: 0\n"
       "Flip Vertical: 0\nBrightness: 0\nContrast: 0\nGamma: 0.00\nError: Invalid gamma value\n"},
      {{"--tga-bpp=12", "--width=0"},
       "Input: @IN@\nOutput: @DIR@\nConversion: tga\nTGA BPP: 12\nTGA Compression: none\n"
       "Error: Invalid tga-bpp value\n"},
      {{"--wm-image=" + (dir / "none.png"), "--wm-image-greyscale", "--wm-image-boundary=frame",
        "--wm-image-y-offset=-1", "--wm-image-size=fixed", "--file-timestamp=custom", "--file-timestamp-custom=7"},
       "Input: @IN@\nOutput: @DIR@\nConversion: tga\nTGA BPP: 0\nTGA Compression: none\nFlip Horizontal: 0\n"
       "Flip Vertical: 0\nGreyscale: 0\nFrame: none\nWatermark: image\nWatermark image: @DIR@none.png\n"
       "Watermark greyscale: 1\nWatermark opacity: 255\nWatermark boundary: frame\nWatermark position: bottomright\n"
       "Watermark offset (x/y): 10/-1\nWatermark rotation: 0\nWatermark size/mode: fixed\n"
       "Error: Invalid watermark image\n"},
  };
  // Checks run in listing order and stop at the first that fails: with --width=5 the missing
  // height is reported, so contrast 101 is never reached, and a bpp of 12 fails before the width
  // is looked at.
  for (const auto& c : cases) {
    std::vector<std::string> args{"-q", "-d", "-i", jpg, "-o", dir.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string expected = c.out;
    // Each placeholder is replaced until none is left, so the @DIR@ that appears twice is filled
    // in both places.
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"@IN@", jpg}, {"@DIR@", dir.path()}})
      for (size_t at; (at = expected.find(mark)) != std::string::npos;) expected.replace(at, mark.size(), text);
    const auto r = RunTarnwick(args);
    // Even the cases that end in an error line exit with 0.
    EXPECT_EQ(r.exitCode, 0);
    // The failure message names the first extra option, or "defaults" for the empty case.
    EXPECT_EQ(r.out, expected) << (c.args.empty() ? std::string("defaults") : c.args.front());
    // Every successful case writes x.tga under the same name, so it is removed before the next
    // run.
    std::filesystem::remove(dir / "x.tga");
  }
}

TEST_F(ConsoleTest, EveryErrorLine) {
  const std::string jpg = Jpeg("e.jpg");
  // An empty file with a JPEG name must be refused as input and as a watermark image.
  test::WriteFile(dir / "empty.jpg", "");
  test::WriteFile(dir / "noext", "x");
  // A folder whose name ends in .jpg must be refused like a missing file.
  mkdir((dir / "folder.jpg").c_str(), 0755);
  const std::string out = "--output=" + dir.path();
  // A parent-relative output gets a different error from a folder that does not exist; a
  // conversion type in upper case and an unknown one are both refused; width 800 alone is reported
  // as a bad height, and height alone as a bad width; gamma 10, 0.0099 and nan fail.
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"-i"}, "Error: Incorrect number of parameters"},
      {{"--profile=" + (dir / "none.ini"), "-i", jpg}, "Error: Invalid profile file"},
      {{"-i", dir / "noext", out}, "Error: Invalid input file"},
      {{"-i", dir / ".hidden", out}, "Error: Invalid input file"},
      {{"-i", dir / "missing.jpg", out}, "Error: Invalid input file"},
      {{"-i", dir / "empty.jpg", out}, "Error: Invalid input file"},
      {{"-i", dir / "folder.jpg", out}, "Error: Invalid input file"},
      {{"-i", jpg, "-o", "../out"}, "Error: Incorrect output folder"},
      {{"-i", jpg, "-o", dir / "nosuch"}, "Error: Invalid output folder"},
      {{"-i", jpg, out, "-c", "TGA"}, "Error: Invalid conversion type"},
      {{"-i", jpg, out, "-c", "png"}, "Error: Invalid conversion type"},
      {{"-i", jpg, out, "--tga-bpp=7"}, "Error: Invalid tga-bpp value"},
      {{"-i", jpg, out, "--width=800"}, "Error: Invalid height value"},
      {{"-i", jpg, out, "--height=800"}, "Error: Invalid width value"},
      {{"-i", jpg, out, "--brightness=101"}, "Error: Invalid brightness value"},
      {{"-i", jpg, out, "--contrast=-101"}, "Error: Invalid contrast value"},
      {{"-i", jpg, out, "--gamma=10"}, "Error: Invalid gamma value"},
      {{"-i", jpg, out, "--gamma=0.0099"}, "Error: Invalid gamma value"},
      {{"-i", jpg, out, "--gamma=nan"}, "Error: Invalid gamma value"},
      {{"-i", jpg, out, "--wm-image=" + (dir / "empty.jpg")}, "Error: Invalid watermark image"},
      {{"-i", jpg, out, "--wm-image=" + dir.path()}, "Error: Invalid watermark image"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // With -q the error line is the only output, so the comparison below covers the whole of
    // standard output.
    args.insert(args.begin(), "-q");
    const auto r = RunTarnwick(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string(c.line) + "\n") << c.args.back();
  }
  // No case leaves a file: the folder holds only what the test itself made.
  EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"e.jpg", "empty.jpg", "folder.jpg", "noext"}));
}

// Each set sits on an edge the error cases bound: gamma 0.01 and 9.99 against 0.0099 and 10,
// brightness 100 against 101, and lower-case tga against TGA. Negative sizes given together pass
// as well.
TEST_F(ConsoleTest, AcceptedBoundaries) {
  const std::string jpg = Jpeg("b.jpg");
  const std::string out = "--output=" + dir.path();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--tga-bpp=16"},
                                                                                    {"--tga-bpp=0"},
                                                                                    {"--gamma=0.01"},
                                                                                    {"--gamma=9.99"},
                                                                                    {"--brightness=100"},
                                                                                    {"-c", "tga"},
                                                                                    {"--jpg-quality=0"},
                                                                                    {"--width=-5", "--height=-5"}}) {
    std::vector<std::string> all{"-q", "-i", jpg, out};
    all.insert(all.end(), args.begin(), args.end());
    // Quiet success prints nothing, so any line here is an error line for the set named by its
    // first option.
    EXPECT_EQ(RunTarnwick(all).out, "") << args[0];
  }
}

TEST_F(ConsoleTest, InputsThatAreNotAdded) {
  test::WriteFile(dir / "list.txt", "a.jpg\n");
  test::WriteFile(dir / "photo.bmp", "BM....");
  // A text file and a file holding only a few bytes under a BMP name are not added, and even a
  // quiet run prints both stop lines.
  for (const char* name : {"list.txt", "photo.bmp"}) {
    const auto quiet = RunTarnwick({"-q", "-i", dir / name, "-o", dir.path()});
    EXPECT_EQ(Lines(quiet.out),
              (std::vector<std::string>{"Conversion stopped",
                                        "No input file(s) found. Please, add valid file(s) and try again!"}));
  }
  // Without -q the run reports the import with 0 new files before stopping.
  const auto loud = RunTarnwick({"-i", dir / "list.txt", "-o", dir.path()});
  EXPECT_EQ(Lines(loud.out), Concat(kBanner, {"Preparing...", "Importing...", "Import complete, new files added: 0",
                                              "Conversion stopped",
                                              "No input file(s) found. Please, add valid file(s) and try again!"}));
}

TEST_F(ConsoleTest, BadJpegsStopWithoutOutput) {
  // Gives a truncated file: the first 40 bytes of a valid 300 by 200 JPEG.
  const std::string good = test::ReadFile(Jpeg("good.jpg", 300, 200));
  test::WriteFile(dir / "garbage.jpg", std::string(3000, 'x'));
  test::WriteFile(dir / "header.jpg", good.substr(0, 40));
  // A real PNG saved under a .jpg name, written by FreeImage inside the test process itself.
  FIBITMAP* png = test::MakePattern(10, 10, 24);
  FreeImage_Save(FIF_PNG, png, (dir / "png.jpg").c_str());
  FreeImage_Unload(png);
  mkdir((dir / "out").c_str(), 0755);
  for (const char* name : {"garbage.jpg", "header.jpg", "png.jpg"}) {
    const auto r = RunTarnwick({"-q", "-d", "-i", dir / name, "-o", dir / "out"});
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> lines = Lines(r.out);
    // At least four lines must exist before counting back three from the end; the -d listing
    // supplies them.
    ASSERT_GE(lines.size(), 4u);
    // The output name is empty: the run stops before it forms one, then prints Not OK and the stop
    // line.
    EXPECT_EQ(lines[lines.size() - 3], "Saving As: ") << name;
    EXPECT_EQ(lines[lines.size() - 2], "Not OK");
    EXPECT_EQ(lines.back(), "Conversion stopped");
  }
  EXPECT_TRUE(test::ListFolder(dir / "out").empty());
}

TEST_F(ConsoleTest, RelativeOutputFolderIsTheProgramFolder) {
  // A copy of the program (the executable, which holds the base library) in
  // a folder of the test's own, so that nothing is written into the build.
  const std::string bin = dir / "program/";
  std::filesystem::create_directory(bin);
  // The copy lives under dir, so any output resolved against the program's folder lands in the
  // test folder.
  std::filesystem::copy_file(TARNWICK_BIN, bin + "tarnwick");
  const std::string program = bin + "tarnwick";
  const std::string sub = "out";
  mkdir((bin + sub).c_str(), 0755);
  const std::string jpg = Jpeg("rel.jpg");
  // "./out" resolves against the program's folder, not the current folder; out/ already exists
  // there.
  EXPECT_EQ(test::RunProgram(program, {"-q", "-i", jpg, "-o", "./" + sub}).out, "");
  // The form with a trailing slash and no dot must resolve to the same folder.
  EXPECT_EQ(test::RunProgram(program, {"-q", "-i", jpg, "-o", sub + "/", "--filename-mask=second.tga"}).out, "");
  EXPECT_TRUE(test::Exists(bin + sub + "/rel.tga"));
  EXPECT_TRUE(test::Exists(bin + sub + "/second.tga"));
  // A bare input name reads from the current folder and writes beside the
  // program.
  EXPECT_EQ(test::RunProgram(program, {"-q", "-i", "rel.jpg", "--filename-mask=" + sub + "/third.tga"}, dir.path()).out,
            "");
  EXPECT_TRUE(test::Exists(bin + sub + "/third.tga"));
  // Exactly the three outputs: nothing else is written beside the program.
  EXPECT_EQ(test::ListFolder(bin + sub), (std::vector<std::string>{"rel.tga", "second.tga", "third.tga"}));
}

// A second window ends at once, silently. (A second console copy waits
// for its turn instead: batch_test.)
TEST_F(ConsoleTest, TheFacesNeverWaitForEachOther) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  // The guards are looked for under this folder; the last part of the test points it elsewhere to
  // show that.
  ASSERT_NE(runtime, nullptr);
  const std::vector<std::string> noDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  const std::vector<std::vector<std::string>> windowStarts{{}, {"--width=5"}, {"-U"}};
  const std::string noWindow =
      "Tarnwick: no display to open the window on (is DISPLAY set?). Use \"tarnwick -i FILE\" to convert from the "
      "console, \"tarnwick -h\" for help.\n";
  {
    // An open window: a second window start ends at once; conversions,
    // the version and the help go ahead without waiting.
    InstanceLock window(WindowGuardName("Tarnwick 2.7"));
    ASSERT_TRUE(window.Held());
    // While the window guard is held, each window start exits at once with 0 and prints nothing,
    // not even the no-display line.
    for (const std::vector<std::string>& args : windowStarts) {
      const auto r = RunTarnwick(args, {}, noDisplay);
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(RunTarnwick({"-v"}).out, "2.7\n");
    // A console conversion ignores the window guard and writes its file.
    EXPECT_EQ(RunTarnwick({"-q", "-i", Jpeg("w.jpg"), "-o", dir.path()}).out, "");
    EXPECT_TRUE(test::Exists(dir / "w.tga"));
  }
  {
    // A console conversion under way: a window start opens the window (here
    // it finds no display, and says so), the version and help print at once.
    InstanceLock console(ConsoleGuardName("Tarnwick 2.7"));
    ASSERT_TRUE(console.Held());
    // With the console guard held, window starts still reach the display check and print its line.
    for (const std::vector<std::string>& args : windowStarts) EXPECT_EQ(RunTarnwick(args, {}, noDisplay).out, noWindow);
    EXPECT_EQ(RunTarnwick({"--version"}).out, "2.7\n");
    // Thirty-six lines is the full help, the same count VersionAndHelp asserts.
    EXPECT_EQ(Lines(RunTarnwick({"-h"}).out).size(), 36u);
  }
  // Another runtime folder is another user session: no guard there.
  const std::string other = dir / "runtime";
  // The folder is new, so no guard from this session can be found in it.
  mkdir(other.c_str(), 0700);
  EXPECT_EQ(RunTarnwick({"-q", "-i", Jpeg("x.jpg"), "-o", dir.path()}, {}, {"XDG_RUNTIME_DIR=" + other}).out, "");
  EXPECT_TRUE(test::Exists(dir / "x.tga"));
}

TEST_F(ConsoleTest, PermissionFaultsAsAnUnprivilegedUser) {
  // Switching users needs root, so the test checks for it first.
  if (geteuid() != 0) TARNWICK_SKIP_UNLESS_CI("needs root to switch to an unprivileged user");
  // Runs true under the switched user to see whether setpriv works here at all.
  if (test::RunProgram("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "true"}).exitCode != 0)
    TARNWICK_SKIP_UNLESS_CI("setpriv cannot switch users here");
  // The other user must be able to traverse the temporary folder and write the guard files into
  // it.
  chmod(dir.path().c_str(), 0777);
  // The binary must be reachable by the other user along its whole path.
  const std::string bin = TARNWICK_BIN;
  // The version must print under the other user; if it cannot, the binary is out of that user's
  // reach.
  if (test::RunProgram("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", bin, "-v"}, {},
                       {"XDG_RUNTIME_DIR=" + dir.path()})
          .out != "2.7\n")
    TARNWICK_SKIP_UNLESS_CI("the build folder is not readable by an unprivileged user");
  const std::string jpg = Jpeg("locked.jpg");
  chmod(jpg.c_str(), 0600);  // owned by root: unreadable for the other user
  // Mode 0555 gives no one but root write access, so the other user cannot create outputs here.
  mkdir((dir / "ro").c_str(), 0555);
  const std::string readable = Jpeg("open.jpg");
  chmod(readable.c_str(), 0644);
  // Puts the setpriv options and the binary in front of the program's arguments and points the
  // runtime folder at dir, which the other user may write.
  auto runAsNobody = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", bin});
    return test::RunProgram("setpriv", args, {}, {"XDG_RUNTIME_DIR=" + dir.path()});
  };
  // An unreadable input ends in the stop line alone, with no crash and no other text.
  EXPECT_EQ(runAsNobody({"-q", "-i", jpg, "-o", dir.path()}).out, "Conversion stopped\n");
  EXPECT_EQ(runAsNobody({"-q", "-i", readable, "-o", dir / "ro"}).out, "Conversion stopped\n");
  // The read-only folder stays empty.
  EXPECT_TRUE(test::ListFolder(dir / "ro").empty());
}

// The console run of the built binary, with a display platform asked for
// that cannot work: the module must draw offscreen anyway.
TEST(ConsoleWatermarkTest, ErrorLinesAndAnOffscreenRun) {
  test::TempDir dir;
  const std::string input = test::MakeJpeg(dir / "in.jpg", 64, 48);
  // An 8 by 8 red PNG to serve as the image watermark.
  const std::string logo = test::WritePicture(dir / "logo.png", FIF_PNG, 8, 8, {255, 0, 0}, 8);
  struct Row {
    std::vector<std::string> options;
    const char* line;
    bool written;
  };
  // An unknown font and a font size of 0 both give the font error; the text row with %width% and
  // the rows with other font names must convert.
  const Row rows[] = {
      {{"--wm-text=Hi", "--wm-font=No Such Font Xyz"}, "Error: Invalid watermark font", false},
      {{"--wm-text=Hi", "--wm-font-size=0"}, "Error: Invalid watermark font", false},
      {{"--wm-image=" + dir / "missing.png"}, "Error: Invalid watermark image", false},
      {{"--wm-text=Hi %width%", "--wm-font=Arial", "--wm-back-opacity=255"}, "Conversion complete", true},
      {{"--wm-text=Hi", "--wm-font=Helvetica", "--wm-back-opacity=255"}, "Conversion complete", true},
      {{"--wm-text=Hi", "--wm-font=Courier", "--wm-back-opacity=255"}, "Conversion complete", true},
      {{"--wm-text=Hi", "--wm-font=Nimbus Sans", "--wm-back-opacity=255"}, "Conversion complete", true},
      {{"--wm-image=" + logo, "--wm-image-x-offset=0", "--wm-image-y-offset=0"}, "Conversion complete", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.options.front());
    // Each row starts without in.tga, so Exists below reflects this row's run only.
    std::remove((dir / "in.tga").c_str());
    std::vector<std::string> args{"-i", input, "-o", dir.path()};
    args.insert(args.end(), r.options.begin(), r.options.end());
    // The platform and display asked for cannot be reached, so drawing must still succeed without
    // them.
    const test::RunResult result = test::RunTarnwick(args, {}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=:97"});
    EXPECT_EQ(result.exitCode, 0);
    // Without -q the line is searched for among the banner and progress lines.
    EXPECT_NE(result.out.find(std::string(r.line) + "\n"), std::string::npos) << result.out;
    // Standard error must stay empty, so no warning from the display platform may leak out.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(test::Exists(dir / "in.tga"), r.written);
    if (!r.written) continue;
    FIBITMAP* out = FreeImage_Load(FIF_TARGA, (dir / "in.tga").c_str());
    ASSERT_NE(out, nullptr);
    // The watermark shows: many pixels differ from a plain conversion.
    FIBITMAP* plain = FreeImage_Load(FIF_JPEG, input.c_str(), JPEG_ACCURATE);
    int differing = 0;
    // The loops cover the full 64 by 48 input size, so every output pixel is compared.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        differing += test::Near(test::PixelAt(out, x, y), test::PixelAt(plain, x, y)) ? 0 : 1;
    // More than 20 of the 3072 pixels must differ for the watermark to count as drawn.
    EXPECT_GT(differing, 20);
    FreeImage_Unload(plain);
    FreeImage_Unload(out);
  }
}

}  // namespace
}  // namespace tarnwick
