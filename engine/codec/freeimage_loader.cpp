// FreeImage, loaded on the first call that needs it.
//
// FreeImage links some twenty codec libraries (TIFF, OpenEXR, WebP, RAW,
// JPEG XR and their own), and mapping them costs a short run more than its
// image work. The engine therefore does not link FreeImage: it calls the
// functions defined here, under FreeImage's own names, which open the
// library once and forward to it. A run that never needs FreeImage never
// loads it. The definitions are hidden (cmake/tarnwick_base.map), so a
// program that links FreeImage itself keeps calling FreeImage directly,
// and the library opened here is then that same one.
//
// When the library cannot be loaded, every call fails as FreeImage fails
// on a missing bitmap (null, FALSE, 0), so a step or a save reports a
// failed conversion instead of the program ending.
//
// A FreeImage call the engine starts to use must be added to the table
// below; the base library is linked with no undefined names, so a missing
// one stops the build.

#include "engine/codec/freeimage_loader.h"

#define FREEIMAGE_LIB  // the declarations without FreeImage's export attribute
#include <FreeImage.h>

#include <atomic>

#include "engine/codec/decode_warnings.h"
#include "platform/system_calls.h"

namespace {

std::atomic<bool> gMissing{false};

// Every forwarded function: result, name, parameters, arguments, and the
// result when FreeImage is not there.
#define TARNWICK_FREEIMAGE_CALLS(X)                                                                                   \
  X(FIBITMAP*, FreeImage_Allocate, (int w, int h, int bpp, unsigned r, unsigned g, unsigned b), (w, h, bpp, r, g, b), \
    nullptr)                                                                                                          \
  X(FIBITMAP*, FreeImage_AllocateT, (FREE_IMAGE_TYPE t, int w, int h, int bpp, unsigned r, unsigned g, unsigned b),   \
    (t, w, h, bpp, r, g, b), nullptr)                                                                                 \
  X(FIBITMAP*, FreeImage_Clone, (FIBITMAP * dib), (dib), nullptr)                                                     \
  X(BOOL, FreeImage_HasPixels, (FIBITMAP * dib), (dib), FALSE)                                                        \
  X(FIBITMAP*, FreeImage_LoadFromHandle, (FREE_IMAGE_FORMAT fif, FreeImageIO * io, fi_handle h, int flags),           \
    (fif, io, h, flags), nullptr)                                                                                     \
  X(BOOL, FreeImage_SaveToHandle, (FREE_IMAGE_FORMAT fif, FIBITMAP * dib, FreeImageIO * io, fi_handle h, int flags),  \
    (fif, dib, io, h, flags), FALSE)                                                                                  \
  X(FREE_IMAGE_TYPE, FreeImage_GetImageType, (FIBITMAP * dib), (dib), FIT_UNKNOWN)                                    \
  X(unsigned, FreeImage_GetBPP, (FIBITMAP * dib), (dib), 0)                                                           \
  X(unsigned, FreeImage_GetWidth, (FIBITMAP * dib), (dib), 0)                                                         \
  X(unsigned, FreeImage_GetHeight, (FIBITMAP * dib), (dib), 0)                                                        \
  X(unsigned, FreeImage_GetLine, (FIBITMAP * dib), (dib), 0)                                                          \
  X(unsigned, FreeImage_GetPitch, (FIBITMAP * dib), (dib), 0)                                                         \
  X(unsigned, FreeImage_GetColorsUsed, (FIBITMAP * dib), (dib), 0)                                                    \
  X(FREE_IMAGE_COLOR_TYPE, FreeImage_GetColorType, (FIBITMAP * dib), (dib), FIC_MINISBLACK)                           \
  X(BYTE*, FreeImage_GetBits, (FIBITMAP * dib), (dib), nullptr)                                                       \
  X(BYTE*, FreeImage_GetScanLine, (FIBITMAP * dib, int line), (dib, line), nullptr)                                   \
  X(RGBQUAD*, FreeImage_GetPalette, (FIBITMAP * dib), (dib), nullptr)                                                 \
  X(unsigned, FreeImage_GetDotsPerMeterX, (FIBITMAP * dib), (dib), 0)                                                 \
  X(unsigned, FreeImage_GetDotsPerMeterY, (FIBITMAP * dib), (dib), 0)                                                 \
  X(void, FreeImage_SetDotsPerMeterX, (FIBITMAP * dib, unsigned res), (dib, res), void())                             \
  X(void, FreeImage_SetDotsPerMeterY, (FIBITMAP * dib, unsigned res), (dib, res), void())                             \
  X(BOOL, FreeImage_IsTransparent, (FIBITMAP * dib), (dib), FALSE)                                                    \
  X(FIBITMAP*, FreeImage_GetThumbnail, (FIBITMAP * dib), (dib), nullptr)                                              \
  X(BOOL, FreeImage_SetThumbnail, (FIBITMAP * dib, FIBITMAP * thumbnail), (dib, thumbnail), FALSE)                    \
  X(BOOL, FreeImage_CloneMetadata, (FIBITMAP * dst, FIBITMAP * src), (dst, src), FALSE)                               \
  X(FIBITMAP*, FreeImage_ConvertTo4Bits, (FIBITMAP * dib), (dib), nullptr)                                            \
  X(FIBITMAP*, FreeImage_ConvertTo8Bits, (FIBITMAP * dib), (dib), nullptr)                                            \
  X(FIBITMAP*, FreeImage_ConvertToGreyscale, (FIBITMAP * dib), (dib), nullptr)                                        \
  X(FIBITMAP*, FreeImage_ConvertTo16Bits555, (FIBITMAP * dib), (dib), nullptr)                                        \
  X(FIBITMAP*, FreeImage_ConvertTo16Bits565, (FIBITMAP * dib), (dib), nullptr)                                        \
  X(FIBITMAP*, FreeImage_ConvertTo24Bits, (FIBITMAP * dib), (dib), nullptr)                                           \
  X(FIBITMAP*, FreeImage_ConvertTo32Bits, (FIBITMAP * dib), (dib), nullptr)                                           \
  X(FIBITMAP*, FreeImage_ConvertToRGB16, (FIBITMAP * dib), (dib), nullptr)                                            \
  X(FIBITMAP*, FreeImage_ConvertToRGBF, (FIBITMAP * dib), (dib), nullptr)                                             \
  X(FIBITMAP*, FreeImage_ColorQuantizeEx, (FIBITMAP * dib, FREE_IMAGE_QUANTIZE q, int size, int reserve, RGBQUAD* p), \
    (dib, q, size, reserve, p), nullptr)                                                                              \
  X(FIBITMAP*, FreeImage_Threshold, (FIBITMAP * dib, BYTE t), (dib, t), nullptr)                                      \
  X(FIBITMAP*, FreeImage_Dither, (FIBITMAP * dib, FREE_IMAGE_DITHER algorithm), (dib, algorithm), nullptr)            \
  X(FIBITMAP*, FreeImage_ConvertFromRawBitsEx,                                                                        \
    (BOOL copy, BYTE * bits, FREE_IMAGE_TYPE t, int w, int h, int pitch, unsigned bpp, unsigned r, unsigned g,        \
     unsigned b, BOOL topdown),                                                                                       \
    (copy, bits, t, w, h, pitch, bpp, r, g, b, topdown), nullptr)                                                     \
  X(FIBITMAP*, FreeImage_Rotate, (FIBITMAP * dib, double angle, const void* bkcolor), (dib, angle, bkcolor), nullptr) \
  X(FIBITMAP*, FreeImage_RotateEx,                                                                                    \
    (FIBITMAP * dib, double angle, double xs, double ys, double xo, double yo, BOOL mask),                            \
    (dib, angle, xs, ys, xo, yo, mask), nullptr)                                                                      \
  X(BOOL, FreeImage_FlipHorizontal, (FIBITMAP * dib), (dib), FALSE)                                                   \
  X(BOOL, FreeImage_FlipVertical, (FIBITMAP * dib), (dib), FALSE)                                                     \
  X(FIBITMAP*, FreeImage_Rescale, (FIBITMAP * dib, int w, int h, FREE_IMAGE_FILTER filter), (dib, w, h, filter),      \
    nullptr)                                                                                                          \
  X(BOOL, FreeImage_AdjustColors, (FIBITMAP * dib, double brightness, double contrast, double gamma, BOOL invert),    \
    (dib, brightness, contrast, gamma, invert), FALSE)                                                                \
  X(BOOL, FreeImage_Invert, (FIBITMAP * dib), (dib), FALSE)                                                           \
  X(FIBITMAP*, FreeImage_Copy, (FIBITMAP * dib, int left, int top, int right, int bottom),                            \
    (dib, left, top, right, bottom), nullptr)                                                                         \
  X(BOOL, FreeImage_Paste, (FIBITMAP * dst, FIBITMAP * src, int left, int top, int alpha),                            \
    (dst, src, left, top, alpha), FALSE)                                                                              \
  X(unsigned, FreeImage_GetRedMask, (FIBITMAP * dib), (dib), 0)                                                       \
  X(unsigned, FreeImage_GetGreenMask, (FIBITMAP * dib), (dib), 0)                                                     \
  X(unsigned, FreeImage_GetBlueMask, (FIBITMAP * dib), (dib), 0)                                                      \
  X(BITMAPINFOHEADER*, FreeImage_GetInfoHeader, (FIBITMAP * dib), (dib), nullptr)                                     \
  X(unsigned, FreeImage_GetMemorySize, (FIBITMAP * dib), (dib), 0)                                                    \
  X(unsigned, FreeImage_GetTransparencyCount, (FIBITMAP * dib), (dib), 0)                                             \
  X(void, FreeImage_SetTransparent, (FIBITMAP * dib, BOOL enabled), (dib, enabled), void())                           \
  X(FIBITMAP*, FreeImage_ConvertToType, (FIBITMAP * dib, FREE_IMAGE_TYPE t, BOOL linear), (dib, t, linear), nullptr)  \
  X(int, FreeImage_GetAdjustColorsLookupTable,                                                                        \
    (BYTE * lut, double brightness, double contrast, double gamma, BOOL invert),                                      \
    (lut, brightness, contrast, gamma, invert), 0)                                                                    \
  X(BOOL, FreeImage_AdjustGamma, (FIBITMAP * dib, double gamma), (dib, gamma), FALSE)                                 \
  X(BOOL, FreeImage_AdjustBrightness, (FIBITMAP * dib, double percentage), (dib, percentage), FALSE)                  \
  X(BOOL, FreeImage_AdjustContrast, (FIBITMAP * dib, double percentage), (dib, percentage), FALSE)                    \
  X(FIBITMAP*, FreeImage_MakeThumbnail, (FIBITMAP * dib, int size, BOOL convert), (dib, size, convert), nullptr)      \
  X(FIBITMAP*, FreeImage_EnlargeCanvas,                                                                               \
    (FIBITMAP * dib, int left, int top, int right, int bottom, const void* color, int options),                       \
    (dib, left, top, right, bottom, color, options), nullptr)                                                         \
  X(FIMEMORY*, FreeImage_OpenMemory, (BYTE * data, DWORD size), (data, size), nullptr)                                \
  X(void, FreeImage_CloseMemory, (FIMEMORY * stream), (stream), void())                                               \
  X(FIBITMAP*, FreeImage_LoadFromMemory, (FREE_IMAGE_FORMAT fif, FIMEMORY * stream, int flags), (fif, stream, flags), \
    nullptr)                                                                                                          \
  X(BOOL, FreeImage_SaveToMemory, (FREE_IMAGE_FORMAT fif, FIBITMAP * dib, FIMEMORY * stream, int flags),              \
    (fif, dib, stream, flags), FALSE)                                                                                 \
  X(BOOL, FreeImage_AcquireMemory, (FIMEMORY * stream, BYTE * *data, DWORD * size), (stream, data, size), FALSE)      \
  X(FIBITMAP*, FreeImage_Composite, (FIBITMAP * fg, BOOL useFileBkg, RGBQUAD * appBkColor, FIBITMAP * bg),            \
    (fg, useFileBkg, appBkColor, bg), nullptr)

// The library's entry points, all found or none.
struct Api {
#define TARNWICK_FREEIMAGE_SLOT(R, name, params, args, fail) decltype(&::name) name = nullptr;
  TARNWICK_FREEIMAGE_CALLS(TARNWICK_FREEIMAGE_SLOT)
#undef TARNWICK_FREEIMAGE_SLOT
  decltype(&::FreeImage_Unload) FreeImage_Unload = nullptr;
};

// Opens the library, or finds it already loaded by the program, and takes
// every entry point; null when it or any entry point is missing. The
// library is never closed: its bitmaps may outlive any caller.
const Api* Open() {
  static Api api;
  void* library = tarnwick::OpenLibrary("libfreeimage.so.3");
  if (library == nullptr) return nullptr;
  bool complete = true;
#define TARNWICK_FREEIMAGE_FIND(R, name, params, args, fail)                               \
  api.name = reinterpret_cast<decltype(&::name)>(tarnwick::LibrarySymbol(library, #name)); \
  complete = complete && api.name != nullptr;
  TARNWICK_FREEIMAGE_CALLS(TARNWICK_FREEIMAGE_FIND)
  TARNWICK_FREEIMAGE_FIND(void, FreeImage_Unload, , , )
#undef TARNWICK_FREEIMAGE_FIND
  if (!complete) return nullptr;
  // The codec's warnings tell a damaged photo from a whole one.
  using SetOutputMessage = decltype(&::FreeImage_SetOutputMessage);
  if (auto set = reinterpret_cast<SetOutputMessage>(tarnwick::LibrarySymbol(library, "FreeImage_SetOutputMessage")))
    set([](FREE_IMAGE_FORMAT format, const char* message) { tarnwick::NoteFreeImageMessage(format, message); });
  return &api;
}

// Loaded once, by whichever thread calls first; the others wait for it.
const Api* Loaded() {
  static const Api* const api = [] {
    const Api* found = Open();
    gMissing.store(found == nullptr);
    return found;
  }();
  return api;
}

}  // namespace

bool tarnwick::FreeImageMissing() { return gMissing.load(); }

#define TARNWICK_FREEIMAGE_FORWARD(R, name, params, args, fail)                 \
  extern "C" __attribute__((visibility("hidden"))) R DLL_CALLCONV name params { \
    const Api* api = Loaded();                                                  \
    return api != nullptr ? api->name args : fail;                              \
  }
TARNWICK_FREEIMAGE_CALLS(TARNWICK_FREEIMAGE_FORWARD)
#undef TARNWICK_FREEIMAGE_FORWARD

// Releasing no bitmap needs no library: clean-up paths of runs that never
// made a bitmap must not load it.
extern "C" __attribute__((visibility("hidden"))) void DLL_CALLCONV FreeImage_Unload(FIBITMAP* dib) {
  if (dib == nullptr) return;
  if (const Api* api = Loaded()) api->FreeImage_Unload(dib);
}
