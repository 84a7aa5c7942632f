// DrawWatermark drawn by the Qt module: placement, the text
// block, pictures, failures, and the console's watermark errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "engine/ops/canvas_bitmap.h"
#include "engine/ops/drawing.h"
#include "engine/ops/steps/step.h"
#include "engine/ops/steps/watermark.h"
#include "support/fixtures.h"

namespace tarnwick {
namespace {

using test::Near;
using test::Pixel;
using test::PixelAt;
using test::Plain;
using test::TempDir;
using test::WritePicture;

// Background of most test images; each channel lies strictly between 0 and 255, so blending it
// with blue or halving it gives a pixel that Differing and Near can tell apart from it.
constexpr Pixel kGround{40, 90, 140};
// On black, every pixel the watermark touches differs from the ground, including the box's blue.
constexpr Pixel kBlack{0, 0, 0};

// A PNG whose header claims width by height pixels and that holds no pixels.
std::string PngHeaderOnly(const std::string& path, uint32_t width, uint32_t height) {
  // Writes v most significant byte first, as PNG requires; for example, 300 gives the bytes 0, 0,
  // 1, 44.
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The chunk type followed by its 13 data bytes: 4 for width, 4 for height and the 5 fixed bytes.
  // The length written before it counts only these 13, not the type.
  const std::string body = "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  // The chunk checksum covers type and data, so a reader accepts this header and can only fail on
  // the pixel data that never follows.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
  // The signature, then the IHDR chunk and nothing after it: no image data and no end chunk.
  test::WriteFile(path, std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + body + be32(crc));
  return path;
}

// The smallest rectangle holding every pixel that differs from `ground`.
struct Box {
  // All -1 until a differing pixel is seen, so callers test left == -1 for "nothing drawn".
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive
  // The bounds are inclusive: a single differing pixel at x = 5 gives left = right = 5 and width
  // 1. On an empty box this also gives 1, so callers check left first.
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// fromX applies to every row, not only to the first row scanned.
Box Differing(FIBITMAP* dib, Pixel ground, int fromX = 0, int fromY = 0) {
  Box box;
  const int w = static_cast<int>(FreeImage_GetWidth(dib)), h = static_cast<int>(FreeImage_GetHeight(dib));
  for (int y = fromY; y < h; ++y)
    for (int x = fromX; x < w; ++x) {
      // Pixels that Near counts as the ground are skipped, so slight blending noise does not widen
      // the box.
      if (Near(PixelAt(dib, x, y), ground)) continue;
      // left must take the minimum over all rows, because a later row can start further left than
      // the first row that differs.
      if (box.left < 0 || x < box.left) box.left = x;
      // top is set only once, by the first differing row, because rows are visited in increasing
      // y.
      if (box.top < 0) box.top = y;
      // right is a running maximum, and bottom needs no comparison because each later differing
      // row has a larger y.
      box.right = std::max(box.right, x);
      box.bottom = y;
    }
  return box;
}

// The fixture draws white text on an opaque blue box in Arial, as if converting
// /photos/holiday.jpg to a 24-bit TGA.
class WatermarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are reset first, so every field set below overrides a default.
    Defaults(s, true, {}, 0);
    s.doWatermark = 1;
    s.text = "Hello";
    s.font = "Arial";
    s.fontColor = "FFFFFF";
    s.backColor = "0000FF";
    s.backOpacity = 255;
    // These run fields feed the text tokens: %ext% becomes tga, %filename% comes from inputPath,
    // and %bpp% comes from sourceDepth while autoDepth is set.
    run.outputExtension = "tga";
    run.autoDepth = true;
    run.sourceDepth = 24;
    run.inputPath = "/photos/holiday.jpg";
    // If the module cannot be loaded, the test stops here with a message that names the library it
    // looked for.
    layer = AcquireDrawingLayer();
    ASSERT_NE(layer, nullptr) << "libtarnwick_qt.so beside the test";
    run.drawing = layer;
    // The font comes from the settings, so it must be loaded after they are filled in and after
    // layer is set.
    LoadFont();
  }
  void LoadFont() { ASSERT_TRUE(layer->LoadFont(WatermarkFont(s))); }
  // A doWatermark value of 2 draws the picture at s.image instead of text.
  void UsePicture(const std::string& path) {
    s.doWatermark = 2;
    s.image = path;
  }
  // Runs the step with the image's own size as the drawing size. It checks that any result is
  // 24-bit and unchanged in size, so 32-bit and 8-bit inputs must come back converted.
  FIBITMAP* Marked(FIBITMAP* dib) {
    const int w = static_cast<int>(FreeImage_GetWidth(dib)), h = static_cast<int>(FreeImage_GetHeight(dib));
    const StepContext ctx{s, run, w, h};
    FIBITMAP* out = DrawWatermark(dib, ctx);
    // A null result means the step failed the file; the checks apply only when a bitmap is
    // returned.
    if (out != nullptr) {
      EXPECT_EQ(FreeImage_GetBPP(out), 24u);
      EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(out)), w);
      EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(out)), h);
    }
    return out;
  }
  // The size of the text block as RenderTextBlock makes it.
  TextSize Block(const std::string& text) {
    // Without a bound, the canvas holds the whole block.
    std::unique_ptr<Canvas> block = RenderTextBlock(*layer, s, text);
    EXPECT_NE(block, nullptr);
    // Returns a default size on null, so the test carries on with the failure already recorded.
    return block ? TextSize{block->Width(), block->Height()} : TextSize{};
  }

  Settings s;
  RunContext run;
  DrawingLayer* layer = nullptr;
  TempDir dir;
};

// The table is a 100 by 30 mark on 640 by 480 with offsets of 10. Centre (4) gives ((640-100)/2,
// (480-30)/2) = (270, 225), and bottom-right (8) gives (640-100-10, 480-30-10) = (530, 440).
// Positions 9 and -1 give (0, 0) with no offset. In the final check, (5-10)/2 is -2, not -3.
TEST(AnchorTest, NinePositionsAndTheRest) {
  struct Row {
    int position;
    int64_t x, y;
  };
  // A 100 by 30 watermark on 640 by 480 with offsets 10.
  const Row rows[] = {{0, 10, 10},  {1, 270, 10},  {2, 530, 10},  {3, 10, 225}, {4, 270, 225}, {5, 530, 225},
                      {6, 10, 440}, {7, 270, 440}, {8, 530, 440}, {9, 0, 0},    {-1, 0, 0}};
  for (const Row& r : rows) {
    const Placement p = AnchorPosition(r.position, 640, 480, 100, 30, 10, 10);
    EXPECT_EQ(p.x, r.x) << r.position;
    EXPECT_EQ(p.y, r.y) << r.position;
  }
  // The halves truncate toward zero.
  EXPECT_EQ(AnchorPosition(4, 5, 5, 10, 10, 0, 0).x, -2);
}

// With the frame on and the boundary flag (second argument) set, the area is the image minus both
// bands: 640-20-20 = 600 wide, starting at 20.
TEST(PlacementAreaTest, FrameBoundary) {
  Settings s;
  s.doFrame = 1;
  s.solidLeft = s.solidRight = s.solidTop = s.solidBottom = 20;
  const WatermarkArea inside = PlacementArea(s, 1, 640, 480);
  EXPECT_EQ(inside.width, 600);
  EXPECT_EQ(inside.height, 440);
  EXPECT_EQ(inside.left, 20);
  EXPECT_EQ(inside.top, 20);
  // With boundary 0 the frame is ignored and the full 640 is used.
  EXPECT_EQ(PlacementArea(s, 0, 640, 480).width, 640);
  s.doFrame = 0;
  // With no frame, setting the boundary flag does not move the area.
  EXPECT_EQ(PlacementArea(s, 1, 640, 480).left, 0);
}

// The tokens are matched in any case, [U] upper-cases the value, and %EOL% passes through
// unchanged because line breaks are left to RenderTextBlock.
TEST_F(WatermarkTest, TextTokens) {
  struct Row {
    const char* setting;
    const char* expected;
  };
  const Row rows[] = {
      {"100%", "100%"},
      {"%filename% 100%", "holiday 100%"},
      {"%FILENAME[U]%.%Ext%", "HOLIDAY.tga"},
      // The image being drawn on, and the depth it will be written at.
      {"%width%x%height% %bpp%", "640x480 24"},
      {"Keep Case %EOL% here", "Keep Case %EOL% here"},
  };
  // These values differ from the 640 by 480 passed in, so the expected "640x480" proves that the
  // tokens read the passed size and not these fields.
  run.outputWidth = 1;  // what an earlier file left behind
  run.outputHeight = 2;
  for (const Row& r : rows) {
    s.text = r.setting;
    EXPECT_EQ(WatermarkText(s, run, 640, 480), r.expected);
  }
  // A token that a value brings in is replaced only if the setting held it.
  run.inputPath = "/x/a%ext%b.jpg";
  s.text = "%filename%";
  EXPECT_EQ(WatermarkText(s, run, 1, 1), "a%ext%b");
  // With autoDepth off, %bpp% reads outputDepth. The lone % after it is kept, so "%bpp%%" becomes
  // "16%".
  run.autoDepth = false;
  run.outputDepth = 16;
  s.text = "%bpp%%";
  EXPECT_EQ(WatermarkText(s, run, 1, 1), "16%");
}

// Each case expects the block's bottom-right placement with offsets 10. For InsideFrame, left = 20
// + 600 - ww - 10; in the other cases the area is the whole image.
TEST_F(WatermarkTest, BlockCornerSitsWhereTheAnchorSays) {
  struct Row {
    const char* name;
    int frame;     // band width, 0 for none
    int boundary;  // "Text Boundary"
    int antialiasing;
    int rotation;
  };
  const Row rows[] = {{"Image", 0, 0, 0, 0},
                      {"Antialiased", 0, 0, 1, 0},
                      {"InsideFrame", 20, 1, 0, 0},
                      {"FrameIgnored", 20, 0, 0, 0},
                      {"Turned90", 0, 0, 0, 90}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    s.doFrame = r.frame > 0 ? 1 : 0;
    s.solidLeft = s.solidRight = s.solidTop = s.solidBottom = r.frame;
    s.textBoundary = static_cast<int8_t>(r.boundary);
    s.textAntialiasing = static_cast<int8_t>(r.antialiasing);
    s.textRotation = r.rotation;
    const TextSize block = Block(s.text);
    // A 90-degree turn swaps the block's width and height on the image.
    const int ww = r.rotation == 90 ? block.height : block.width;
    const int wh = r.rotation == 90 ? block.width : block.height;
    // The frame is not drawn here: only the area moves.
    FIBITMAP* out = Marked(Plain(640, 480, kBlack, 32));
    ASSERT_NE(out, nullptr);
    // The area shrinks only when both a frame band and the boundary flag are present; for example,
    // 640 - 2*20*1 = 600.
    const int aw = 640 - 2 * r.frame * r.boundary, ah = 480 - 2 * r.frame * r.boundary;
    const Box box = Differing(out, kBlack);
    EXPECT_EQ(box.left, r.frame * r.boundary + aw - ww - 10);
    EXPECT_EQ(box.top, r.frame * r.boundary + ah - wh - 10);
    EXPECT_EQ(box.width(), ww);
    EXPECT_EQ(box.height(), wh);
    // The box is opaque blue where no glyph is.
    EXPECT_TRUE(Near(PixelAt(out, box.left, box.top), {0, 0, 255}, 1));
    FreeImage_Unload(out);
  }
}

TEST_F(WatermarkTest, EolInAnyCaseMakesLinesWithLeading) {
  s.fontLeading = 7;
  // A line is at least 10 pixels high, even if the measured text is lower.
  const int lineHeight = std::max(10, layer->MeasureText("Hello").height);
  const TextSize one = Block("Hello");
  // A single line's block is exactly the measured text, with no leading added.
  EXPECT_EQ(one.height, layer->MeasureText("Hello").height);
  EXPECT_EQ(one.width, layer->MeasureText("Hello").width);
  struct Row {
    const char* text;
    int lines;
  };
  for (const Row& r : {Row{"Hello%eol%World", 1}, Row{"Hello%EOL%World", 1}, Row{"a%Eol%b%eOL%Hello", 2}}) {
    SCOPED_TRACE(r.text);
    const TextSize block = Block(r.text);
    // Each %eol% adds one line height plus the leading. With a measured height of 16 and two
    // breaks, the block is 16 + 2*(16+7) = 62.
    EXPECT_EQ(block.height, lineHeight + r.lines * (lineHeight + 7));
    EXPECT_GE(block.width, 10);
  }

  // Each line's glyphs lie in its own band of rows; the leading between
  // them holds only the box.
  s.fontLeading = 20;
  // With a black box, only the white glyphs have red above 0, so ink is easy to find.
  s.backColor = "000000";
  std::unique_ptr<Canvas> canvas = RenderTextBlock(*layer, s, "Hg%eol%Hg");
  ASSERT_NE(canvas, nullptr);
  FIBITMAP* dib = CanvasToBitmap(*canvas);
  ASSERT_NE(dib, nullptr);
  auto inkInRows = [&](int from, int to) {
    for (int y = from; y < to; ++y)
      for (int x = 0; x < canvas->Width(); ++x)
        if (PixelAt(dib, x, y).r > 0) return true;
    return false;
  };
  // ls is the line stride: the distance from the top of one line to the top of the next.
  const int ls = lineHeight + 20;
  EXPECT_TRUE(inkInRows(0, lineHeight));
  // The 20 leading rows between the two lines must hold no ink at all.
  EXPECT_FALSE(inkInRows(lineHeight, ls));
  EXPECT_TRUE(inkInRows(ls, ls + lineHeight));
  FreeImage_Unload(dib);
}

TEST_F(WatermarkTest, AlignmentAndPadding) {
  s.backColor = "000000";
  // The short first line sits inside a block whose width is set by the long second line, so
  // alignment moves it visibly.
  const std::string text = "I%eol%IIIIIIIIIIII";
  const int p = 4;
  s.textPadding = p;
  const int lw = layer->MeasureText("I").width;
  for (const int alignment : {0, 1, 2, 3}) {
    SCOPED_TRACE(alignment);
    s.textAlignment = static_cast<int8_t>(alignment);
    std::unique_ptr<Canvas> canvas = RenderTextBlock(*layer, s, text);
    ASSERT_NE(canvas, nullptr);
    const int cw = canvas->Width();
    // These are the glyph's expected left edges: left at the padding, centre rounded, right inside
    // the padding, and 0 for alignment 3. For example, cw = 40 and lw = 4 give lround(36/2.0) = 18
    // for centre.
    const int expected[] = {p, static_cast<int>(std::lround((cw - lw) / 2.0)), cw - lw - p, 0};
    FIBITMAP* dib = CanvasToBitmap(*canvas);
    // The first line's glyph lies in its advance box at the aligned edge.
    Box first;
    // Only the first line's rows are scanned, shifted down by the top padding p.
    for (int y = 0; y < std::max(10, layer->MeasureText("I").height); ++y)
      for (int x = 0; x < cw; ++x)
        if (PixelAt(dib, x, y + p).r > 0) {
          if (first.left < 0 || x < first.left) first.left = x;
          first.right = std::max(first.right, x);
        }
    // One pixel of slack is allowed on the left; on the right the ink must stay within the glyph's
    // advance.
    EXPECT_GE(first.left, expected[alignment] - 1);
    EXPECT_LE(first.right, expected[alignment] + lw);
    FreeImage_Unload(dib);
  }
  // Padding adds p on every side.
  s.textAlignment = 0;
  const TextSize padded = Block(text);
  s.textPadding = 0;
  const TextSize bare = Block(text);
  // Padding is added on both sides: with p = 4, the block grows by 8 each way.
  EXPECT_EQ(padded.width, bare.width + 2 * p);
  EXPECT_EQ(padded.height, bare.height + 2 * p);
}

// With both opacities at 0, nothing shows. At backOpacity 128, the box's corner is a half blend of
// ground and blue: (40/2, 90/2, (140+255)/2) = (20, 45, 197).
TEST_F(WatermarkTest, OpacitiesOfBoxAndText) {
  s.textAntialiasing = 1;
  s.backOpacity = 0;
  s.textOpacity = 0;
  FIBITMAP* out = Marked(Plain(200, 100, kGround, 32));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Differing(out, kGround).left, -1);  // nothing visible
  FreeImage_Unload(out);
  s.backOpacity = 128;
  out = Marked(Plain(200, 100, kGround, 32));
  ASSERT_NE(out, nullptr);
  const Box box = Differing(out, kGround);
  ASSERT_GE(box.left, 0);
  const Pixel half{kGround.r / 2, kGround.g / 2, (kGround.b + 255) / 2};
  EXPECT_TRUE(Near(PixelAt(out, box.left, box.top), half, 2));
  FreeImage_Unload(out);
}

// A 300 by 300 picture on a 200 by 100 image is cut to 190 by 90, ten less each way, and drawn
// from the top-left corner.
TEST_F(WatermarkTest, PictureIsCutToTheRoomLeft) {
  UsePicture(WritePicture(dir / "big.png", FIF_PNG, 300, 300, {0, 255, 0}, 300));
  FIBITMAP* out = Marked(Plain(200, 100, kGround, 32));
  ASSERT_NE(out, nullptr);
  const Box box = Differing(out, kGround);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.width(), 190);
  EXPECT_EQ(box.height(), 90);
  // The cut's last pixel is still the picture's green, which shows the picture was cut rather than
  // scaled down.
  EXPECT_TRUE(Near(PixelAt(out, 189, 89), {0, 255, 0}));
  FreeImage_Unload(out);
}

TEST_F(WatermarkTest, PictureFormatsGreyscaleAndTransparency) {
  struct Row {
    const char* file;
    FREE_IMAGE_FORMAT fif;
    int greyscale;
    int opacity;
    Pixel left, right;  // at (2, 2) and (17, 2) of the placed 20 by 20 picture
    int tolerance;
  };
  constexpr Pixel red{255, 0, 0}, grey{76, 76, 76};
  const Row rows[] = {
      {"logo.png", FIF_PNG, 0, 255, red, kGround, 0},
      {"logo.png", FIF_PNG, 1, 255, grey, kGround, 0},
      {"logo.png", FIF_PNG, 0, 128, {(255 * 128 + 40 * 127) / 255, 90 * 127 / 255, 140 * 127 / 255}, kGround, 2},
      // Without alpha the transparent half is opaque blue in the file.
      {"logo.bmp", FIF_BMP, 0, 255, red, {0, 0, 255}, 0},
      {"logo.bmp", FIF_BMP, 1, 255, grey, {28, 28, 28}, 0},
      {"logo.jpg", FIF_JPEG, 0, 255, red, {0, 0, 255}, 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " greyscale " + std::to_string(r.greyscale));
    // Each row overwrites the same named file before running the step.
    UsePicture(WritePicture(dir / r.file, r.fif, 20, 20, red, 10));
    s.imageGreyscale = static_cast<int8_t>(r.greyscale);
    s.imageOpacity = r.opacity;
    // Position 0 with zero offsets puts the 20 by 20 picture at the origin, so (2,2) and (17,2)
    // fall inside it and (30,30) outside.
    s.imagePosition = 0;
    s.imageXOffset = s.imageYOffset = 0;
    FIBITMAP* out = Marked(Plain(100, 100, kGround, 32));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(Near(PixelAt(out, 2, 2), r.left, r.tolerance));
    EXPECT_TRUE(Near(PixelAt(out, 17, 2), r.right, r.tolerance));
    EXPECT_TRUE(Near(PixelAt(out, 30, 30), kGround));
    FreeImage_Unload(out);
  }
}

// Cases: a missing file, plain text, a PNG cut off after 60 bytes, a directory, and a header
// claiming 20000 by 20000.
TEST_F(WatermarkTest, UnreadablePicturesLeaveTheImage) {
  test::WriteFile(dir / "text.png", "not an image at all");
  const std::string good = WritePicture(dir / "good.png", FIF_PNG, 40, 40, {255, 0, 0}, 40);
  test::WriteFile(dir / "truncated.png", test::ReadFile(good).substr(0, 60));
  const std::string paths[] = {dir / "missing.png", dir / "text.png", dir / "truncated.png", dir.path(),
                               PngHeaderOnly(dir / "huge.png", 20000, 20000)};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    UsePicture(path);
    FIBITMAP* out = Marked(Plain(64, 64, kGround, 8));
    ASSERT_NE(out, nullptr);
    // The 8-bit input comes back converted, so it is compared with its own first pixel rather than
    // with kGround.
    EXPECT_EQ(Differing(out, PixelAt(out, 0, 0)).left, -1);
    FreeImage_Unload(out);
  }
  // LoadPicture itself refuses the oversized header, not only the step that calls it.
  EXPECT_EQ(layer->LoadPicture(dir / "huge.png"), nullptr);
}

// Each row leaves no room: a text offset of 200 on a 200-wide image, 100 on a 100-high one, a
// picture offset of 250, or a 50-pixel frame that leaves the area 100 - 2*50 = 0 high. The file
// then fails, with no bitmap returned.
TEST_F(WatermarkTest, OffsetsWithoutRoomFailTheFile) {
  struct Row {
    int kind;
    int dx, dy, frame;
  };
  const std::string logo = WritePicture(dir / "logo.png", FIF_PNG, 20, 20, {255, 0, 0}, 20);
  for (const Row& r : {Row{1, 200, 10, 0}, Row{1, 10, 100, 0}, Row{2, 250, 0, 0}, Row{2, 0, 0, 50}}) {
    SCOPED_TRACE(r.kind * 1000 + r.dx);
    s.doWatermark = static_cast<int8_t>(r.kind);
    s.image = logo;
    s.textXOffset = s.imageXOffset = r.dx;
    s.textYOffset = s.imageYOffset = r.dy;
    s.doFrame = r.frame > 0 ? 1 : 0;
    s.solidLeft = s.solidRight = s.solidTop = s.solidBottom = r.frame;
    s.textBoundary = s.imageBoundary = 1;
    EXPECT_EQ(Marked(Plain(200, 100, kGround, 32)), nullptr);
  }
}

// Names go through fontconfig's substitutes. Empty names, unknown names, and sizes of 0, below 0
// or very large are refused.
TEST_F(WatermarkTest, FontsByName) {
  struct Row {
    const char* family;
    int size;
    bool loads;
  };
  const Row rows[] = {
      {"Arial", 14, true},
      {"arial", 9, true},
      {"Liberation Sans", 14, true},
      {"Courier New", 14, true},
      {"Verdana", 14, true},
      {"DejaVu Sans", 14, true},
      {"No Such Font Xyz", 14, false},
      {"", 14, false},
      {"Arial", 0, false},
      {"Arial", -3, false},
      {"Arial", 100000, false},
      // Families that two foundries provide, which Qt names with the
      // foundry added, and names fontconfig answers with them.
      {"Nimbus Sans", 14, true},
      {"Helvetica", 14, true},
      {"Courier", 14, true},
      {"Nimbus Sans [UKWN]", 14, true},
  };
  for (const Row& r : rows) {
    FontSpec font;
    font.family = r.family;
    font.size = r.size;
    EXPECT_EQ(layer->LoadFont(font), r.loads) << r.family << " " << r.size;
    // A failed load leaves no font, even after an earlier row had loaded one.
    EXPECT_EQ(layer->HasFont(), r.loads);
  }
  FontSpec arial;
  arial.family = "Arial";
  arial.size = 14;
  ASSERT_TRUE(layer->LoadFont(arial));
  // Arial is answered with the family that stands in for it.
  EXPECT_EQ(layer->FontFamily(), "Liberation Sans");
  FontSpec helvetica;
  helvetica.family = "Helvetica";
  helvetica.size = 14;
  ASSERT_TRUE(layer->LoadFont(helvetica));
  EXPECT_EQ(layer->FontFamily(), "Nimbus Sans");
  layer->ReleaseFont();
  EXPECT_FALSE(layer->HasFont());
  // Without a font the text step leaves the image (converted).
  FIBITMAP* out = Marked(Plain(64, 64, kGround, 32));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Differing(out, kGround).left, -1);
  FreeImage_Unload(out);
}

// A bounded canvas holds exactly the whole block's top-left part, for
// every way of drawing text and for pictures: the bound saves memory, never
// changes a pixel that lands.
TEST_F(WatermarkTest, BoundedCanvasesHoldTheWholeBlocksCorner) {
  // Compares the first part.Width()*4 bytes of each row, at four bytes per pixel. This relies on
  // the part being no wider or taller than the whole.
  const auto sameCorner = [](const Canvas& whole, const Canvas& part) {
    for (int y = 0; y < part.Height(); ++y)
      if (std::memcmp(whole.Row(y), part.Row(y), static_cast<size_t>(part.Width()) * 4) != 0) return false;
    return true;
  };
  struct Row {
    const char* text;
    int antialiasing, alignment, padding, opacity;
  };
  const Row rows[] = {{"Hg Wy", 0, 0, 3, 255},
                      {"Hg Wy", 1, 0, 3, 180},
                      {"ab%eol%Wide line", 0, 1, 5, 255},
                      {"ab%eol%Wide line", 1, 1, 5, 90},
                      {"ab%eol%Wide line", 1, 2, 0, 255},
                      {"x%eol%y%eol%zzz", 0, 2, -2, 255}};
  for (const Row& r : rows) {
    s.textAntialiasing = static_cast<int8_t>(r.antialiasing);
    s.textAlignment = static_cast<int8_t>(r.alignment);
    s.textPadding = r.padding;
    s.textOpacity = r.opacity;
    // The box's opacity is tied to the text's; for example, text opacity 90 gives 255 - 45 = 210,
    // so both blends vary.
    s.backOpacity = 255 - r.opacity / 2;
    std::unique_ptr<Canvas> whole = RenderTextBlock(*layer, s, r.text);
    ASSERT_NE(whole, nullptr);
    // The bounds tested are smaller both ways, slightly narrower with half the height, one column
    // taller than the block, and larger than the block both ways.
    for (const CanvasBound bound : {CanvasBound{7, 5}, CanvasBound{whole->Width() - 3, whole->Height() / 2},
                                    CanvasBound{1, 1000}, CanvasBound{1000, 1000}}) {
      SCOPED_TRACE(std::string(r.text) + " " + std::to_string(r.antialiasing) + " bound " +
                   std::to_string(bound.width) + "x" + std::to_string(bound.height));
      std::unique_ptr<Canvas> part = RenderTextBlock(*layer, s, r.text, bound);
      ASSERT_NE(part, nullptr);
      // A bounded canvas is the smaller of the bound and the whole block in each direction.
      EXPECT_EQ(part->Width(), std::min<int64_t>(bound.width, whole->Width()));
      EXPECT_EQ(part->Height(), std::min<int64_t>(bound.height, whole->Height()));
      EXPECT_TRUE(sameCorner(*whole, *part));
    }
  }
  UsePicture(WritePicture(dir / "logo.png", FIF_PNG, 30, 20, Pixel{200, 30, 60}, 12));
  s.imageOpacity = 170;
  std::unique_ptr<Canvas> whole = RenderPicture(*layer, s);
  std::unique_ptr<Canvas> part = RenderPicture(*layer, s, CanvasBound{13, 4});
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->Width(), 13);
  EXPECT_EQ(part->Height(), 4);
  EXPECT_TRUE(sameCorner(*whole, *part));
  // Turned: the part drawn and then turned gives the whole block's turned
  // corner, for text drawn either way and for pictures.
  const auto turnedBoth = [&](const std::function<std::unique_ptr<Canvas>(CanvasBound, PixelWindow*)>& render) {
    for (const int angle : {30, 45, 90, 135, 200, 290, 331}) {
      for (const auto& cut : {std::pair{9, 4}, std::pair{25, 18}, std::pair{400, 300}}) {
        SCOPED_TRACE(std::to_string(angle) + " cut " + std::to_string(cut.first) + "x" + std::to_string(cut.second));
        std::unique_ptr<Canvas> full = render(CanvasBound{}, nullptr);
        ASSERT_NE(full, nullptr);
        FIBITMAP* fullBitmap = CanvasToBitmap(*full);
        FIBITMAP* turned = FreeImage_Rotate(fullBitmap, angle, nullptr);
        // The cut is clamped to the turned size, since 400 by 300 can exceed it.
        const int cw = std::min(static_cast<int>(FreeImage_GetWidth(turned)), cut.first);
        const int ch = std::min(static_cast<int>(FreeImage_GetHeight(turned)), cut.second);
        FIBITMAP* expected = FreeImage_Copy(turned, 0, 0, cw, ch);
        PixelWindow window;
        std::unique_ptr<Canvas> partCanvas = render(CanvasBound{cut.first, cut.second, angle}, &window);
        ASSERT_NE(partCanvas, nullptr);
        EXPECT_EQ(partCanvas->Width(), window.width);
        // The drawn window never holds more pixels than the full block.
        EXPECT_LE(window.width * window.height, int64_t{full->Width()} * full->Height());
        FIBITMAP* drawn = CanvasToBitmap(*partCanvas);
        FIBITMAP* corner = TurnedCorner(drawn, window, angle, cut.first, cut.second);
        ASSERT_NE(corner, nullptr);
        EXPECT_TRUE(test::SamePixels(expected, corner));
        for (FIBITMAP* dib : {fullBitmap, turned, expected, drawn, corner}) FreeImage_Unload(dib);
      }
    }
  };
  // A padding of 6 puts background pixels at every turned edge.
  s.textPadding = 6;
  for (const int antialiasing : {0, 1}) {
    s.textAntialiasing = static_cast<int8_t>(antialiasing);
    turnedBoth([&](CanvasBound bound, PixelWindow* drawn) {
      return RenderTextBlock(*layer, s, "Turn%eol%me Wg", bound, drawn);
    });
  }
  turnedBoth([&](CanvasBound bound, PixelWindow* drawn) { return RenderPicture(*layer, s, bound, drawn); });

  // A FIFO in the picture's place is refused at once, never waited on.
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  UsePicture(dir / "fifo.png");
  EXPECT_EQ(RenderPicture(*layer, s), nullptr);

  // A block beyond what a canvas may hold stays refused, bound or not.
  s.textPadding = 100000;
  EXPECT_EQ(RenderTextBlock(*layer, s, "x", CanvasBound{16, 16}), nullptr);
}

// The turned corner is FreeImage_Rotate's bitmap cut to its top-left part,
// byte for byte, at every angle and for odd sizes and cuts.
TEST(WatermarkTurnTest, CornerMatchesTheWholeTurn) {
  // A linear congruential step with a fixed seed fills the source with reproducible bytes, so any
  // misplaced byte shows.
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<BYTE>(seed >> 16);
  };
  // The sizes include a one-pixel-wide image, a square one, and odd sizes that are not powers of
  // two.
  const struct { int width, height; } sizes[] = {{37, 23}, {1, 9}, {64, 5}, {13, 13}};
  for (const auto& size : sizes) {
    FIBITMAP* src = FreeImage_Allocate(size.width, size.height, 32);
    for (int y = 0; y < size.height; ++y) {
      BYTE* line = FreeImage_GetScanLine(src, y);
      for (int x = 0; x < size.width * 4; ++x) line[x] = next();
    }
    // The angle steps by 1 below 20, above 340 and within 3 degrees past each multiple of 45, and
    // by 7 elsewhere. From 20 it goes 27, 34, ..., 83, then 90, where 90 % 45 = 0 brings steps of
    // 1 up to 93.
    for (int angle = 1; angle < 360; angle += (angle < 20 || angle > 340 || angle % 45 < 3) ? 1 : 7) {
      FIBITMAP* whole = FreeImage_Rotate(src, angle, nullptr);
      ASSERT_NE(whole, nullptr);
      const int ww = static_cast<int>(FreeImage_GetWidth(whole)), wh = static_cast<int>(FreeImage_GetHeight(whole));
      // The cuts are the whole turn, a small piece, one wider than the turn, a single pixel, and
      // about half.
      for (const auto& cut : {std::pair{ww, wh}, std::pair{5, 7}, std::pair{ww + 9, 3}, std::pair{1, 1},
                              std::pair{ww / 2 + 1, std::max(wh - 1, 1)}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " at " + std::to_string(angle) +
                     " cut " + std::to_string(cut.first) + "x" + std::to_string(cut.second));
        FIBITMAP* corner = TurnedCorner(src, angle, cut.first, cut.second);
        ASSERT_NE(corner, nullptr);
        // The corner is the cut clamped to the whole turn's size.
        const int cw = std::min(ww, cut.first), ch = std::min(wh, cut.second);
        ASSERT_EQ(static_cast<int>(FreeImage_GetWidth(corner)), cw);
        ASSERT_EQ(static_cast<int>(FreeImage_GetHeight(corner)), ch);
        FIBITMAP* expected = FreeImage_Copy(whole, 0, 0, cw, ch);
        EXPECT_TRUE(test::SamePixels(expected, corner));
        // From only the part of the source that the corner reads.
        const PixelWindow window = TurnedSourceWindow(size.width, size.height, angle, cut.first, cut.second);
        ASSERT_GE(window.left, 0);
        ASSERT_GE(window.top, 0);
        ASSERT_LE(window.left + window.width, size.width);
        ASSERT_LE(window.top + window.height, size.height);
        // FreeImage_Copy takes right and bottom edges that are exclusive, hence left + width and
        // top + height.
        FIBITMAP* part =
            FreeImage_Copy(src, static_cast<int>(window.left), static_cast<int>(window.top),
                           static_cast<int>(window.left + window.width), static_cast<int>(window.top + window.height));
        // Given only the copied part and where it sits in the source, TurnedCorner must give the
        // same bytes as from the full source.
        FIBITMAP* fromPart = TurnedCorner(part, window, angle, cut.first, cut.second);
        ASSERT_NE(fromPart, nullptr);
        EXPECT_TRUE(test::SamePixels(expected, fromPart));
        FreeImage_Unload(fromPart);
        FreeImage_Unload(part);
        FreeImage_Unload(expected);
        FreeImage_Unload(corner);
      }
      FreeImage_Unload(whole);
    }
    FreeImage_Unload(src);
  }
}

}  // namespace
}  // namespace tarnwick
