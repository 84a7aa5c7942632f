/*
 * Writes a Targa image as its rows arrive, putting each where the file's bottom-first order needs
 * it. Begin writes the header and colour map and prepares one of four paths chosen by rle and
 * bottomFirst. Bottom-first rows are appended at once. Plain top-first rows gather in a block that
 * fills backwards and is written at its computed offset. Coded top-first rows go to the spill, and
 * Finish copies them back in reverse before the optional thumbnail and the footer.
 */
#include "engine/codec/targa_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/scratch_file.h"

namespace tarnwick {
namespace {

// The packet header's 7 count bits store the count less one, so a packet holds at most 128 pixels.
constexpr size_t kHeaderBytes = 18;
constexpr size_t kExtensionBytes = 495;
constexpr size_t kFooterBytes = 26;
constexpr unsigned kMaxPacket = 128;
// Plain rows that arrive top row first are gathered up to this many bytes
// and written in one call.
constexpr size_t kBlockBytes = size_t{1} << 20;

// Targa fields are little-endian: 0x1234 is written as 34 12.
void Put16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8 & 0xFF);
}

void Put32(uint8_t* p, uint64_t v) {
  Put16(p, static_cast<unsigned>(v & 0xFFFF));
  Put16(p + 2, static_cast<unsigned>(v >> 16 & 0xFFFF));
}

}  // namespace

void EncodeRleRow(const uint8_t* pixels, unsigned width, unsigned pixelBytes, std::vector<uint8_t>& out) {
  // The packet being built: a run (one pixel repeated count times) or raw
  // pixels from rawStart. A pixel equal to the next one starts a run; a run
  // takes in its last pixel when the next one differs.
  unsigned count = 0, rawStart = 0, runPixel = 0;
  bool run = false;
  const auto same = [&](unsigned a, unsigned b) {
    return std::memcmp(pixels + a * pixelBytes, pixels + b * pixelBytes, pixelBytes) == 0;
  };
  const auto flush = [&] {
    if (count == 0) return;
    out.push_back(static_cast<uint8_t>((count - 1) | (run ? 0x80 : 0)));
    const uint8_t* from = pixels + static_cast<size_t>(run ? runPixel : rawStart) * pixelBytes;
    out.insert(out.end(), from, from + static_cast<size_t>(run ? 1 : count) * pixelBytes);
    count = 0;
    run = false;
  };
  // Trace for pixels A A B C: the run of two A becomes 0x81 A, then B and C form the raw packet
  // 0x01 B C. The last pixel always closes the open packet, and a width of 0 appends nothing.
  for (unsigned x = 0; x < width; ++x) {
    if (x + 1 == width) {
      if (!run && count == 0) rawStart = x;
      ++count;
      flush();
      break;
    }
    if (same(x, x + 1)) {
      if (!run) {
        flush();
        run = true;
        runPixel = x;
      }
    } else if (run) {
      ++count;
      flush();
      continue;
    } else if (count == 0) {
      rawStart = x;
    }
    // A run or raw stretch longer than 128 pixels goes on in a fresh packet from the next pixel.
    if (++count == kMaxPacket) flush();
  }
}

TargaRowWriter::TargaRowWriter(AtomicFile& file, const TargaShape& shape, ScratchFile* spill)
    : file_(file), shape_(shape), spill_(spill), rowBytes_(static_cast<size_t>(shape.width) * (shape.bpp / 8)) {}

TargaRowWriter::~TargaRowWriter() = default;

bool TargaRowWriter::Begin() {
  uint8_t header[kHeaderBytes] = {};
  const bool mapped = shape_.bpp == 8;
  header[1] = mapped ? 1 : 0;
  // Image type is 1 (mapped) or 2 (true colour), plus 8 when run-length coded. Byte 17 leaves the
  // origin bit clear, so the file's first row is the image's bottom row.
  header[2] = static_cast<uint8_t>((mapped ? 1 : 2) + (shape_.rle ? 8 : 0));
  Put16(header + 5, mapped ? 256 : 0);
  header[7] = mapped ? 24 : 0;
  Put16(header + 12, shape_.width);
  Put16(header + 14, shape_.height);
  header[16] = static_cast<uint8_t>(shape_.bpp);
  header[17] = shape_.bpp == 32 ? 8 : 0;  // bits of alpha
  failed_ = !file_.Write(header, sizeof header);
  dataStart_ = kHeaderBytes;
  if (mapped) {
    uint8_t grey[256 * 3];
    for (unsigned i = 0; i < 256; ++i) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
    failed_ = failed_ || !file_.Write(grey, sizeof grey);
    dataStart_ += sizeof grey;
  }
  if (!shape_.rle && !shape_.bottomFirst) {
    // One row to 1 MiB of rows, never more than the height. For example, 4000 pixels at 24 bits is
    // 12000 bytes a row, giving blocks of 87 rows.
    blockRows_ = static_cast<unsigned>(
        std::max<size_t>(1, std::min<size_t>(kBlockBytes / std::max<size_t>(rowBytes_, 1), shape_.height)));
    block_.reset(new (std::nothrow) uint8_t[rowBytes_ * blockRows_]);
    failed_ = failed_ || block_ == nullptr;
  }
  if (shape_.rle && !shape_.bottomFirst) {
    spillEnds_.reserve(shape_.height);
    failed_ = failed_ || spill_ == nullptr || !spill_->IsOpen();
  }
  return !failed_;
}

// The gathered rows lie one after the other in the file, the last one
// given first; they end where the rows given before them begin.
bool TargaRowWriter::FlushBlock() {
  if (blockFill_ == 0) return true;
  const unsigned below = shape_.height - rows_;  // rows still to come, all below
  // Slot fills the block from its end backwards, so the filled rows start blockFill rows before
  // the end. With height 200 and 87-row blocks, the first flush has 113 rows below it, and the
  // last 26 rows land at dataStart.
  const uint8_t* from = block_.get() + static_cast<size_t>(blockRows_ - blockFill_) * rowBytes_;
  const long offset = static_cast<long>(dataStart_ + static_cast<uint64_t>(below) * rowBytes_);
  failed_ = failed_ || !file_.Seek(offset, SEEK_SET) || !file_.Write(from, rowBytes_ * blockFill_);
  blockFill_ = 0;
  return !failed_;
}

bool TargaRowWriter::Row(const uint8_t* pixels) {
  if (failed_ || rows_ >= shape_.height) return false;
  const unsigned pixelBytes = shape_.bpp / 8;
  if (shape_.rle) {
    coded_.clear();
    EncodeRleRow(pixels, shape_.width, pixelBytes, coded_);
    ++rows_;
    if (shape_.bottomFirst) {
      failed_ = !file_.Write(coded_.data(), coded_.size());
    } else {
      // Coded rows differ in length, so each row's end offset in the spill is recorded for Finish.
      failed_ = !spill_->WriteAt(coded_.data(), coded_.size(), spillSize_);
      spillSize_ += coded_.size();
      spillEnds_.push_back(spillSize_);
    }
    return !failed_;
  }
  if (shape_.bottomFirst) {
    ++rows_;
    failed_ = !file_.Write(pixels, rowBytes_);
    return !failed_;
  }
  // Uses the block Begin made. When Begin failed, failed_ is set and the first check has already
  // returned.
  std::memcpy(Slot(0), pixels, rowBytes_);
  return Filled(1);
}

bool TargaRowWriter::Filled(unsigned count) {
  // Capping count by free slots and by rows left keeps the block from overflowing and rows_ from
  // passing the height.
  if (failed_ || count > SlotRows() || count > shape_.height - rows_) return false;
  rows_ += count;
  blockFill_ += count;
  if (blockFill_ == blockRows_ || rows_ == shape_.height) FlushBlock();
  return !failed_;
}

bool TargaRowWriter::Finish() {
  if (failed_ || rows_ != shape_.height) return false;
  uint64_t end = dataStart_ + static_cast<uint64_t>(rowBytes_) * shape_.height;
  if (shape_.rle && !shape_.bottomFirst) {
    // The coded rows back from the spill, bottom row (the last given) first.
    std::vector<uint8_t> row;
    for (size_t i = spillEnds_.size(); i-- > 0 && !failed_;) {
      const uint64_t from = i == 0 ? 0 : spillEnds_[i - 1];
      row.resize(static_cast<size_t>(spillEnds_[i] - from));
      failed_ = !spill_->ReadAt(row.data(), row.size(), from) || !file_.Write(row.data(), row.size());
    }
    end = dataStart_ + spillSize_;
  } else if (shape_.rle) {
    end = static_cast<uint64_t>(file_.Tell());
  }
  // Block flushes leave the position inside the pixel data, so the seek to end is needed before
  // the trailer.
  if (failed_ || !file_.Seek(static_cast<long>(end), SEEK_SET)) return false;
  uint8_t footer[kFooterBytes] = {};
  if (shape_.thumbnail != nullptr) {
    uint8_t extension[kExtensionBytes] = {};
    // The extension area holds its own size first, the thumbnail's offset at 486, and attribute
    // type 3 (alpha) at 494 for 32 bits.
    Put16(extension, kExtensionBytes);
    Put32(extension + 486, end + kExtensionBytes);  // the thumbnail follows
    extension[494] = shape_.bpp == 32 ? 3 : 0;
    const uint8_t size[2] = {static_cast<uint8_t>(shape_.thumbnailWidth), static_cast<uint8_t>(shape_.thumbnailHeight)};
    failed_ = !file_.Write(extension, sizeof extension) || !file_.Write(size, sizeof size) ||
              !file_.Write(shape_.thumbnail,
                           static_cast<size_t>(shape_.thumbnailWidth) * (shape_.bpp / 8) * shape_.thumbnailHeight);
    // The footer's first field points to the extension area and stays 0 without a thumbnail. The
    // signature with its closing NUL fills bytes 8 to 25.
    Put32(footer, end);
  }
  std::memcpy(footer + 8, "TRUEVISION-XFILE.", 18);
  failed_ = failed_ || !file_.Write(footer, sizeof footer);
  return !failed_;
}

}  // namespace tarnwick
