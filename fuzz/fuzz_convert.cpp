// The whole conversion of one input file with the image steps on. The first
// kSettingBytes bytes choose the steps and their values, a text of up to
// kMaxTextBytes bytes for the text watermark follows, and the rest is the
// input file. Exif orientation needs no setting: the loader applies it.
//
// Frames and watermarks draw through the Qt module beside the harness,
// which it loads at start as a console run does; every run is kept small.
#include <FreeImage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats.h"
#include "core/settings.h"
#include "engine/codec/image_io.h"
#include "engine/ops/drawing.h"
#include "engine/run/pipeline.h"
#include "engine/run_context.h"
#include "fuzz/fuzz_support.h"

using namespace tarnwick;

namespace {

constexpr size_t kSettingBytes = 27;
constexpr size_t kMaxTextBytes = 64;
constexpr int kDepths[] = {0, 8, 16, 24, 32};
constexpr const char* kBackColours[] = {"000000", "FFFFFF", "FF8000", ""};
constexpr const char* kColours[] = {"000000", "FFFFFF", "3080C0", "zz"};
constexpr const char* kFonts[] = {"Arial", "DejaVu Sans Mono"};
// Runs stay short by the work they are given, not by skipping large
// headers: a header claiming up to kMaxStepPixels gets the chosen steps;
// up to kMaxFuzzPixels it is decoded and saved with every step off, so
// that what its markers and scans cost shows in the run's time. Only
// claims above that (the product's own limit is far above) are skipped.
// (A file without a frame header found this way is still run.)
constexpr uint64_t kMaxStepPixels = 160 * 160;
constexpr uint64_t kMaxFuzzPixels = 2048 * 2048;

bool Bit(uint8_t byte, int bit) { return ((byte >> bit) & 1) != 0; }

// The steps and values the setting bytes choose, within the ranges that a
// conversion start accepts.
void ChooseSettings(const uint8_t* b, Settings& s) {
  Defaults(s, true, {}, 0);
  s.doImageRotation = b[0] != 0 ? 1 : 0;
  s.imageRotation = b[0] * 360 / 256;
  s.imageRotationType = b[1] & 3;  // 2 and 3 are no rotation type
  s.imageRotationBackColor = kBackColours[b[2] >> 6];

  s.doImageResize = Bit(b[1], 2) ? 1 : 0;
  s.imageWidthUnit = Bit(b[1], 3) ? 1 : 0;
  s.imageHeightUnit = Bit(b[1], 4) ? 1 : 0;
  // Small targets: up to 48 pixels, or up to 200 percent of a small image.
  s.imageWidth = 1 + b[4] % (s.imageWidthUnit == 1 ? 200 : 48);
  s.imageHeight = 1 + b[5] % (s.imageHeightUnit == 1 ? 200 : 48);
  s.keepAspectRatio = Bit(b[1], 5) ? 1 : 0;
  s.imageResizeType = Bit(b[1], 6) ? 1 : 0;
  s.imageResizeAlgorithm = (b[3] / 5) % 6;

  s.doImageFlipHorizontal = Bit(b[1], 7) ? 1 : 0;
  s.doImageFlipVertical = Bit(b[2], 0) ? 1 : 0;

  s.doImageColorCorrection = Bit(b[2], 1) ? 1 : 0;
  s.imageInvert = Bit(b[2], 2) ? 1 : 0;
  s.imageBrightness = b[6] % 201 - 100;
  s.imageContrast = b[7] % 201 - 100;
  s.imageGamma = 0.01f + static_cast<float>(b[8]) * (9.98f / 255.0f);

  s.doImageGreyscale = Bit(b[2], 3) ? 1 : 0;
  s.doImageThreshold = Bit(b[2], 4) ? 1 : 0;
  s.imageThreshold = b[9];

  s.tgaCompression = Bit(b[2], 5) ? 1 : 0;
  s.tgaBpp = kDepths[b[3] % 5];

  // b10 to b25: frame and watermark; b26 is the length of the text.
  s.doFrame = Bit(b[10], 0) ? 1 : 0;
  s.doWatermark = (b[10] >> 1) & 3;  // 3 is no watermark kind
  s.textBoundary = Bit(b[10], 3) ? 1 : 0;
  s.imageBoundary = Bit(b[10], 4) ? 1 : 0;
  s.textAntialiasing = Bit(b[10], 5) ? 1 : 0;
  s.imageGreyscale = Bit(b[10], 6) ? 1 : 0;
  // Bands from -16 to 239 pixels: none, some, and wider than the image.
  s.solidLeft = b[11] - 16;
  s.solidRight = b[12] - 16;
  s.solidTop = b[13] - 16;
  s.solidBottom = b[14] - 16;
  s.solidLeftColor = kColours[b[15] & 3];
  s.solidRightColor = kColours[(b[15] >> 2) & 3];
  s.solidTopColor = kColours[(b[15] >> 4) & 3];
  s.solidBottomColor = kColours[b[15] >> 6];
  s.solidOpacity = b[16] - 8;  // a few below 0 too
  // The anchors 0 to 8, and 9, which no table holds.
  s.textPosition = s.imagePosition = b[17] % 10;
  s.textXOffset = s.imageXOffset = static_cast<int8_t>(b[18]);
  s.textYOffset = s.imageYOffset = static_cast<int8_t>(b[19]);
  s.textRotation = s.wmImageRotation = b[20] < 128 ? 0 : (b[20] - 128) * 3 - 10;
  s.fontSize = b[21] % 40;  // 0 cannot be loaded
  s.font = kFonts[Bit(b[21], 7) ? 1 : 0];
  s.fontStyle = b[22] & 3;
  s.fontEffect = (b[22] >> 2) % 3;
  s.textAlignment = (b[22] >> 4) & 3;  // 3 is no alignment
  s.fontColor = kColours[b[23] & 3];
  s.backColor = kColours[(b[23] >> 2) & 3];
  s.textOpacity = s.imageOpacity = b[24];
  s.backOpacity = 255 - b[24];
  s.textPadding = static_cast<int8_t>(b[25]) / 4;
  // The top bit of the text length byte makes the padding huge (to 7936):
  // only the part that lands on the image may be drawn, turned or not.
  if (Bit(b[26], 7)) s.textPadding *= 256;
  s.fontLeading = static_cast<int8_t>(b[25] * 7) / 4;
}

// The watermark pictures, written once into the scratch folder: opaque,
// with alpha, grey, one pixel, and a name with no file behind it.
std::vector<std::string> MakePictures() {
  struct Kind {
    int width, height, bpp;
  };
  constexpr Kind kKinds[] = {{30, 20, 24}, {12, 7, 32}, {5, 40, 8}, {1, 1, 32}};
  std::vector<std::string> paths;
  for (const Kind& k : kKinds) {
    FIBITMAP* dib = FreeImage_Allocate(k.width, k.height, k.bpp);
    if (dib == nullptr) fuzz::Fail("cannot make a watermark picture");
    if (k.bpp == 8) {
      RGBQUAD* palette = FreeImage_GetPalette(dib);
      for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    }
    const int bytes = k.bpp / 8;
    for (int y = 0; y < k.height; ++y) {
      BYTE* line = FreeImage_GetScanLine(dib, y);
      for (int x = 0; x < k.width * bytes; ++x) line[x] = static_cast<BYTE>(x * 37 + y * 11);
    }
    const std::string path = fuzz::ScratchFolder() + "mark" + std::to_string(paths.size()) + ".png";
    const bool saved = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0) != 0;
    FreeImage_Unload(dib);
    if (!saved) fuzz::Fail("cannot write a watermark picture", path);
    paths.push_back(path);
  }
  paths.push_back(fuzz::ScratchFolder() + "missing.png");
  return paths;
}

// The drawing layer with the watermark font the settings ask for; the font
// is loaded again only when it changes, as a run loads it once.
bool UseFont(const Settings& s, RunContext& run) {
  static FontSpec loaded;
  static bool ok = false;
  const FontSpec wanted = WatermarkFont(s);
  const bool same = ok && wanted.family == loaded.family && wanted.size == loaded.size && wanted.bold == loaded.bold &&
                    wanted.italic == loaded.italic && wanted.underline == loaded.underline &&
                    wanted.strikeOut == loaded.strikeOut;
  if (!same) {
    ok = LoadWatermarkFont(s, run);
    loaded = wanted;
  }
  return ok;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  return names;
}

// A saved file must read back as the Targa the run context describes.
void CheckWritten(const RunContext& run) {
  FIBITMAP* back = FreeImage_Load(FIF_TARGA, run.outputPath.c_str(), 0);
  if (back == nullptr) fuzz::Fail("the saved file does not read back", run.outputPath);
  const int width = static_cast<int>(FreeImage_GetWidth(back));
  const int height = static_cast<int>(FreeImage_GetHeight(back));
  const int bpp = static_cast<int>(FreeImage_GetBPP(back));
  FreeImage_Unload(back);
  if (width != run.outputWidth || height != run.outputHeight)
    fuzz::Fail("the saved size differs from the reported one");
  if (bpp != run.outputDepth) fuzz::Fail("the saved depth differs from the reported one");
}

DrawingLayer* gDrawing = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // On the main thread, before any run, as the console run acquires it.
  gDrawing = AcquireDrawingLayer();
  if (gDrawing == nullptr) fuzz::Fail("the Qt module's drawing layer cannot be had beside the harness");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kSettingBytes) return -1;
  const size_t textSize = std::min<size_t>(data[26] % (kMaxTextBytes + 1), size - kSettingBytes);
  const uint8_t* image = data + kSettingBytes + textSize;
  const size_t imageSize = size - kSettingBytes - textSize;
  const uint64_t claimed = ClaimedPixels(image, imageSize);
  if (claimed > kMaxFuzzPixels) return -1;
  static const std::vector<std::string> pictures = MakePictures();

  static const std::string input = fuzz::ScratchFolder() + "in.jpg";
  static const std::string outFolder = [] {
    const std::string folder = fuzz::ScratchFolder() + "out/";
    std::filesystem::create_directory(folder);
    return folder;
  }();
  if (!fuzz::WriteBytes(input, image, imageSize)) fuzz::Fail("cannot write the input file");

  Settings s;
  ChooseSettings(data, s);
  if (claimed > kMaxStepPixels) Defaults(s, true, {}, 0);
  s.text.assign(reinterpret_cast<const char*>(data + kSettingBytes), textSize);
  s.image = pictures[(data[22] >> 6) + (Bit(data[23], 4) ? 1 : 0)];
  RunContext run;
  run.drawing = gDrawing;
  // A font that cannot be loaded ends a console run before it converts.
  if (s.doWatermark == 1 && !UseFont(s, run)) return 0;
  run.inputPath = input;
  run.outputFolder = outFolder;
  run.outputExtension = "tga";
  run.outputFormatId = OutputFormatId("tga");
  run.outputDepth = s.tgaBpp;
  run.autoDepth = s.tgaBpp == 0;
  run.saveFlags = SaveFlags(s, "tga");
  run.runNumber = 1;
  run.counter = 1;

  const bool ok = ConvertOne(s, run);

  // A run leaves the finished file or nothing: no temporary file stays.
  const std::vector<std::string> names = Names(outFolder);
  if (ok) {
    if (names.size() != 1 || outFolder + names[0] != run.outputPath) fuzz::Fail("a saved run left other files");
    CheckWritten(run);
  } else if (!names.empty()) {
    fuzz::Fail("a failed run left a file", names[0]);
  }
  std::error_code ec;
  for (const std::string& name : names) std::filesystem::remove(outFolder + name, ec);
  return 0;
}
