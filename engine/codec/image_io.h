// Reading JPEG input and writing output files through FreeImage.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The header walk and the metadata reader the loader runs; a caller that
// checks a file the loader's way uses them too.
#include "engine/codec/exif.h"
#include "engine/codec/jpeg_inspect.h"

namespace tarnwick {

class LoadScratch;
class RowConsumer;

// A resize may not ask for more than this many pixels, nor for a side
// longer than kMaxSide. 250 million pixels hold any camera photo (a
// 100-megapixel frame with room to spare).
inline constexpr uint64_t kMaxResizePixels = 250'000'000;
// The longest side an output may have: Targa keeps its sizes in 16 bits.
inline constexpr unsigned kMaxSide = 65535;
// Input files above this size are refused unread: the whole file is read
// into memory. Even a photo at the pixel limit coded at the highest
// quality stays well below it.
inline constexpr uint64_t kMaxInputBytes = uint64_t{1} << 30;

// A Targa thumbnail is at most this many pixels a side; a larger one is
// never written, so it is not decoded either.
inline constexpr unsigned kMaxThumbnailSide = 255;

// Why LoadJpeg gave no bitmap.
enum class LoadStatus : uint8_t {
  kLoaded,
  kUnreadable,  // missing, not a regular file, or a read failed
  kNotJpeg,     // not a JPEG, damaged, or past a segment or scan limit
  kTooLarge,    // past kMaxInputBytes or a size or cost bound, or out of memory
};

// Loads a file with the JPEG reader (flag JPEG_ACCURATE), upright by its
// Exif orientation and with its Exif or JFIF thumbnail, as FreeImage's
// reader gives it with JPEG_ACCURATE | JPEG_EXIFROTATE; the metadata
// segments are read here with every offset checked. Null when the file
// cannot be read, is no JPEG, is larger than kMaxInputBytes, passes a
// segment, scan or cost limit (InspectJpeg), or needs more memory than
// DecodeFits grants for its coefficients and whole bitmap; *status (when
// given) then says why. With scratch, its buffers are used and the
// bitmap's pixels may live in it: release the bitmap before scratch is
// used again or destroyed. With rows, the rows of an upright file that the
// direct decoder covers go there as they are decoded, when it accepts
// them, and the bitmap is what it makes of them (rows->taken is set).
FIBITMAP* LoadJpeg(const std::string& path, LoadScratch* scratch = nullptr, RowConsumer* rows = nullptr,
                   LoadStatus* status = nullptr);

// Writes dib to path through a temporary file in the same folder that is
// renamed into place only when FreeImage reports success. With a base
// folder (a prefix of path), the path's folder must lie below it without
// a link leading out (AtomicFile).
bool SaveImage(FIBITMAP* dib, int formatId, const std::string& path, int flags, const std::string& base = {});

// For tests: true makes the loader and the resize step go through
// FreeImage's own calls only (its JPEG reader, FreeImage_Rescale) instead
// of the direct decoder and the parallel rescaler, which give the same
// bytes.
void UseFreeImageOnly(bool on);
bool FreeImageOnly();

// How often each fast path ran in this process, so that a test comparing
// a fast path with FreeImage's own calls can tell it did run.
struct FastPathCounts {
  uint64_t directDecodes = 0;          // loads the direct decoder made
  uint64_t rescaledWhileDecoding = 0;  // of those, rescaled as they decoded
  uint64_t exactRescales = 0;          // resizes the parallel rescaler made
};
FastPathCounts FastPathsTaken();
void CountExactRescale();

}  // namespace tarnwick
