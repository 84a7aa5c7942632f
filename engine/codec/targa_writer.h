// Writes a Targa file row by row, byte for byte as FreeImage's Targa
// writer writes the whole bitmap: the header (and a grey colour map for 8
// bits), the rows bottom row first, plain or run-length coded, the
// thumbnail in an extension area and the footer. Rows come in the order a
// decoder gives them, top row first, or bottom row first when the image is
// flipped top to bottom; each lands in its place in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwick {

class AtomicFile;
class ScratchFile;

struct TargaShape {
  unsigned width = 0, height = 0;
  unsigned bpp = 24;  // 8 (grey, colour-mapped), 16 (5-5-5), 24 or 32
  bool rle = false;
  bool bottomFirst = false;  // rows arrive bottom row first
  // A thumbnail of the same depth, top row first, rows without padding.
  const uint8_t* thumbnail = nullptr;
  unsigned thumbnailWidth = 0, thumbnailHeight = 0;
};

// The bytes of one row run-length coded as FreeImage codes it: packets of
// at most 128 pixels that never run across rows. Appends to out.
void EncodeRleRow(const uint8_t* pixels, unsigned width, unsigned pixelBytes, std::vector<uint8_t>& out);

class TargaRowWriter {
 public:
  // Run-length coded rows that arrive top row first are kept in spill
  // until the last one, then written bottom row first.
  TargaRowWriter(AtomicFile& file, const TargaShape& shape, ScratchFile* spill);
  ~TargaRowWriter();
  TargaRowWriter(const TargaRowWriter&) = delete;
  TargaRowWriter& operator=(const TargaRowWriter&) = delete;

  // Each false once a write failed.
  bool Begin();
  // The next row: width pixels in the file's pixel format.
  bool Row(const uint8_t* pixels);
  // Plain rows that arrive top row first may instead be put straight into
  // their place in the writer's block: room for SlotRows() rows, the next
  // row at Slot(0), then Filled(count).
  bool TakesSlots() const { return block_ != nullptr; }
  unsigned SlotRows() const { return blockRows_ - blockFill_; }
  uint8_t* Slot(unsigned i) const {
    return block_.get() + static_cast<size_t>(blockRows_ - blockFill_ - 1 - i) * rowBytes_;
  }
  bool Filled(unsigned count);
  bool Finish();

 private:
  bool FlushBlock();
  AtomicFile& file_;
  TargaShape shape_;
  ScratchFile* spill_;
  size_t rowBytes_;
  uint64_t dataStart_ = 0;
  unsigned rows_ = 0;  // rows given so far
  // Plain rows top row first: a block of rows gathered in file order.
  std::unique_ptr<uint8_t[]> block_;
  unsigned blockRows_ = 0, blockFill_ = 0;
  // Run-length coded rows: one coded row, and where each row lies in spill.
  std::vector<uint8_t> coded_;
  std::vector<uint64_t> spillEnds_;
  uint64_t spillSize_ = 0;
  bool failed_ = false;
};

}  // namespace tarnwick
