// Reading JPEG input and writing output files through FreeImage.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// Files with more marker segments or scans than these are refused before
// decoding. Photos carry a few dozen segments (a split colour profile up to
// a few hundred) and at most a few dozen scans; each further progressive
// scan costs a pass over the whole image, and FreeImage's reader keeps
// every segment in a list that it walks once per segment.
inline constexpr int kMaxJpegSegments = 4096;
inline constexpr int kMaxJpegScans = 128;
// Each scan of a file of several scans is a pass over the coefficients of
// the whole image, and a refinement scan can cost the file almost no bytes:
// scans times pixels is bounded. 250 megapixels take 16 scans (the codec's
// own progressive script has 10), 18 megapixels every scan allowed.
inline constexpr uint64_t kMaxScanPixels = 4'000'000'000;

// What the marker walk over a JPEG finds, the way the decoder reads it.
struct JpegFacts {
  uint64_t pixels = 0;  // as the first frame header claims them; 0 when none
  unsigned width = 0, height = 0;
  int components = 0;  // of the first frame header
  // The 8 by 8 blocks of all components, at their sampling, as the codec
  // counts them; 0 when the frame header does not say.
  uint64_t blocks = 0;
  bool multiScan = false;  // progressive, or components in separate scans
  int segments = 0;        // marker segments with a length, scans included
  int scans = 0;
  bool refused = false;   // above a limit
  bool tooLarge = false;  // refused for what decoding it would cost
  // The APP0 "JFXX" and APP1 "Exif" segments that FreeImage's reader
  // looks at (for a file of one scan those before it, else all up to the
  // end marker), in file order: payload offset and length.
  struct Segment {
    bool exif;
    size_t offset, length;
  };
  std::vector<Segment> metadata;
  // Where the signatures of those segments start, cut ones included.
  std::vector<size_t> signatures;
};

// Walks the markers of data, counting segments and scans up to the end
// marker; stops early once a limit is passed. Refuses as too large a file
// whose scans times pixels pass kMaxScanPixels, and one whose decode is
// not small (kUncheckedDecodeBytes) but that holds less than one bit per
// block: a real JPEG spends at least that on the blocks' DC values, so
// such a file can only decode as grey fill. When data is only the head of
// the file, fileSize gives the whole file's size for that count.
JpegFacts InspectJpeg(const uint8_t* data, size_t size, uint64_t fileSize = 0);
// The thumbnail and orientation that FreeImage's reader takes from the
// metadata segments the walk found: each in file order may replace the
// thumbnail; the last orientation entry wins. Offsets are into data.
struct JpegMetadata {
  int orientation = 0;
  bool hasThumbnail = false;
  size_t thumbnailOffset = 0, thumbnailLength = 0;
};
JpegMetadata ReadJpegMetadata(const uint8_t* data, const JpegFacts& facts);

// A Targa thumbnail is at most this many pixels a side; a larger one is
// never written, so it is not decoded either.
inline constexpr unsigned kMaxThumbnailSide = 255;

// The pixel count the first frame header of a JPEG claims, found by walking
// its markers the way the decoder does; 0 when none is found.
uint64_t ClaimedPixels(const uint8_t* data, size_t size);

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
