// The marker walk over a JPEG: what the decoder will read (size, scans,
// segments, metadata) found before anything is decoded, and the limits it
// refuses a file by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick {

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

// The signatures of the metadata segments the walk notes: an APP1 Exif
// segment and an APP0 JFIF extension.
inline constexpr uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
inline constexpr uint8_t kJfxxSignature[] = {'J', 'F', 'X', 'X', 0};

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

// The pixel count the first frame header of a JPEG claims, found by walking
// its markers the way the decoder does; 0 when none is found.
uint64_t ClaimedPixels(const uint8_t* data, size_t size);

}  // namespace tarnwick
