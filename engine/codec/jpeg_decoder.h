// Decoding the common JPEGs (8-bit YCbCr or greyscale, baseline or
// progressive) straight into a FreeImage bitmap, with the settings of
// FreeImage's own reader under JPEG_ACCURATE: the same codec library, the
// same integer transform and upsampling, so the same pixels. Rows land in
// FreeImage's order (bottom-up) and channel order (blue first), so no pass
// over the bitmap follows.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>

namespace tarnwick {

class LoadScratch;

enum class DirectDecode {
  kDone,         // *dib holds the image
  kFailed,       // the codec refused the file, as FreeImage's reader would
  kOutOfMemory,  // the codec or the bitmap could not have its memory
  kNotCovered,   // another colour model or precision: FreeImage's reader decodes it
};

// Where the rows of a decode may go instead of into a bitmap of the
// decoded size, band by band and top row first: an operation that works on
// rows (the rescaler) takes them as they come. The decoder knows nothing
// of what it does with them.
class RowConsumer {
 public:
  // Set by the decoder when the rows went here.
  bool taken = false;
  // Whether to take the rows of an image of this size and depth (8 or 24
  // bits); false lets the decode make its bitmap.
  virtual bool Accept(unsigned width, unsigned height, unsigned bpp) = 0;
  virtual unsigned BandRows() const = 0;
  virtual uint8_t* const* NextBand() = 0;
  // The band holds the image's rows [first, first + count).
  virtual void BandFilled(unsigned first, unsigned count) = 0;
  // The finished bitmap once every row was given; null when it failed.
  virtual FIBITMAP* Finish() = 0;

 protected:
  ~RowConsumer() = default;
};

// Decodes data. With releaseInput (data then lies in pages of an anonymous
// mapping and is not needed afterwards), the pages already decoded are given
// back while the bitmap fills; when the file is not covered, data is still
// whole. With scratch, the pixels live in its buffer (the bitmap
// wraps them and must be released before scratch is used again); without,
// the bitmap owns them. maxScans bounds the scans the decoder reads.
// With rows, which accepts the decoded size, the rows go there as they are
// decoded and *dib is what it makes of them (rows->taken is set).
DirectDecode DecodeJpegDirect(const uint8_t* data, size_t size, bool releaseInput, LoadScratch* scratch, int maxScans,
                              RowConsumer* rows, FIBITMAP** dib);

// The same decode, row by row and top row first, for a caller that places
// the rows itself: no bitmap is made. The input is bytes in memory or a
// file read block by block from its start. Rows are 8-bit grey or 24-bit
// blue-green-red, as the whole decode gives them.
class JpegRowReader {
 public:
  JpegRowReader();
  ~JpegRowReader();
  JpegRowReader(const JpegRowReader&) = delete;
  JpegRowReader& operator=(const JpegRowReader&) = delete;

  // Reads the headers. kDone when the rows can be read. Not accurate: the
  // settings of FreeImage's reader without JPEG_ACCURATE (the fast
  // transform, no fancy upsampling), as thumbnails are read.
  DirectDecode OpenMemory(const uint8_t* data, size_t size, bool releaseInput, int maxScans, bool accurate = true);
  DirectDecode OpenFile(int fd, int maxScans);
  unsigned Width() const;
  unsigned Height() const;
  unsigned Components() const;
  // True when the file codes its image in more than one scan (progressive,
  // or one scan per component): the codec then holds every coefficient.
  bool MultiScan() const;
  // The resolution as FreeImage's reader sets it, on a bitmap.
  void SetResolution(FIBITMAP* dib) const;

  bool Start();
  // The next count rows into rows; false when the codec failed.
  bool ReadRows(uint8_t* const* rows, unsigned count);
  bool Finish();
  // After a failed call: whether the codec ran out of memory.
  bool OutOfMemory() const;

  struct State;

 private:
  State* state_;
};

}  // namespace tarnwick
