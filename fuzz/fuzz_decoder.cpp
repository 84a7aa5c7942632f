// The marker walk, the metadata reader (Exif orientation and thumbnails,
// JFIF thumbnails) and the direct decoder against FreeImage's own reader:
// each input is loaded once through the direct decoder, with a scratch
// kept from run to run as a batch worker keeps it, and once through
// FreeImage's reader only. Both must give the same answer: the same
// reason when neither loads, else the same size, depth, resolution,
// palette, pixels and thumbnail. Inputs may pass 1 MiB, where the direct
// decoder gives back the input's pages as it reads on.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/codec/image_io.h"
#include "engine/codec/load_scratch.h"
#include "fuzz/fuzz_support.h"

using namespace tarnwick;

namespace {

// Runs stay short: claims above this are only walked, not decoded.
constexpr uint64_t kMaxFuzzPixels = 1024 * 1024;

// Everything of a bitmap that a later step or the writer can see.
std::string Describe(FIBITMAP* dib) {
  if (dib == nullptr) return "(none)";
  std::string d = std::to_string(FreeImage_GetWidth(dib)) + "x" + std::to_string(FreeImage_GetHeight(dib)) + "x" +
                  std::to_string(FreeImage_GetBPP(dib)) + " dpm " + std::to_string(FreeImage_GetDotsPerMeterX(dib)) +
                  "," + std::to_string(FreeImage_GetDotsPerMeterY(dib)) + " colour " +
                  std::to_string(FreeImage_GetColorType(dib)) + "\n";
  const unsigned line = FreeImage_GetLine(dib);
  for (unsigned y = 0; y < FreeImage_GetHeight(dib); ++y)
    d.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(dib, static_cast<int>(y))), line);
  if (const RGBQUAD* palette = FreeImage_GetPalette(dib))
    d.append(reinterpret_cast<const char*>(palette), FreeImage_GetColorsUsed(dib) * sizeof(RGBQUAD));
  return d;
}

std::string Loaded(const std::string& path, bool freeImageOnly, LoadScratch* scratch) {
  UseFreeImageOnly(freeImageOnly);
  LoadStatus status = LoadStatus::kLoaded;
  FIBITMAP* dib = LoadJpeg(path, scratch, nullptr, &status);
  UseFreeImageOnly(false);
  std::string d = "status " + std::to_string(static_cast<int>(status)) + " " + Describe(dib);
  if (dib != nullptr) {
    d += " thumbnail " + Describe(FreeImage_GetThumbnail(dib));
    FreeImage_Unload(dib);
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const JpegFacts facts = InspectJpeg(data, size);
  if (facts.pixels > kMaxFuzzPixels) return -1;
  static const std::string input = fuzz::ScratchFolder() + "in.jpg";
  static LoadScratch scratch;
  if (!fuzz::WriteBytes(input, data, size)) fuzz::Fail("cannot write the input file");
  const std::string direct = Loaded(input, false, &scratch);
  const std::string reference = Loaded(input, true, nullptr);
  if (direct != reference)
    fuzz::Fail("the direct decoder and FreeImage's reader differ",
               direct.substr(0, 80) + " / " + reference.substr(0, 80));
  return 0;
}
