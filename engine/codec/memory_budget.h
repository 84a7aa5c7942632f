// What a decode needs in memory, checked against what the system leaves
// before the codec allocates it: a JPEG header can claim 65535 by 65535
// pixels in a few hundred bytes, and a progressive or multi-scan file
// makes the codec hold every coefficient of the image at once.
#pragma once

#include <cstdint>

namespace tarnwick {

// Bytes of the codec's whole-image coefficient buffer: 64 coefficients of
// two bytes for each 8 by 8 block of every component. Each component is
// counted at full size (subsampled chroma needs less), and each side one
// block more for the padding to whole MCUs, so the figure is never low.
uint64_t CoefficientBytes(unsigned width, unsigned height, int components);
// Bytes of a bitmap of 8 bits a component, rows in whole 32-bit words.
uint64_t BitmapBytes(unsigned width, unsigned height, int components);

// Decodes that need less than this are not checked: they are no threat,
// and a batch of small files should not read the system's figures for
// each of them.
inline constexpr uint64_t kUncheckedDecodeBytes = uint64_t{64} << 20;
// A whole bitmap stays below 4 GiB: FreeImage counts a bitmap's bytes in
// 32 bits in places.
inline constexpr uint64_t kMaxBitmapBytes = (uint64_t{1} << 32) - 1;

// Memory set aside for a decode under way, so that workers decoding at
// once never count the same free memory twice. Given back when it ends.
class MemoryHold {
 public:
  MemoryHold() = default;
  ~MemoryHold();
  MemoryHold(const MemoryHold&) = delete;
  MemoryHold& operator=(const MemoryHold&) = delete;

 private:
  friend bool DecodeFits(unsigned, unsigned, int, bool, bool, MemoryHold*);
  uint64_t bytes_ = 0;
};

// Whether a decode of width by height pixels of `components` components
// can have its memory: the coefficient buffer when the file has several
// scans (progressive, or components in separate scans), plus the whole
// bitmap when one is made (a decode whose rows go elsewhere passes false).
// The memory at hand is MemoryAtHand() less what other decodes hold; with
// hold, the bytes stay set aside until hold ends. A bitmap of
// kMaxBitmapBytes or more never fits.
bool DecodeFits(unsigned width, unsigned height, int components, bool multiScan, bool wholeBitmap,
                MemoryHold* hold = nullptr);

}  // namespace tarnwick
