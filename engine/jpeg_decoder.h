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

#include "engine/rescale.h"

namespace tarnwick {

class LoadScratch;

enum class DirectDecode {
  kDone,         // *dib holds the image
  kFailed,       // the codec refused the file, as FreeImage's reader would
  kOutOfMemory,  // the codec or the bitmap could not have its memory
  kNotCovered,   // another colour model or precision: FreeImage's reader decodes it
};

// Decodes data. With releaseInput (data then lies in pages of an anonymous
// mapping and is not needed afterwards), the pages already decoded are given
// back while the bitmap fills; when the file is not covered, data is still
// whole. With scratch, the pixels live in its buffer (the bitmap
// wraps them and must be released before scratch is used again); without,
// the bitmap owns them. maxScans bounds the scans the decoder reads.
// With resize, whose plan accepts the decoded size with a narrower target,
// the rows go through a RowStreamRescaler as they are decoded and *dib is
// the rescaled bitmap (resize->done is set).
DirectDecode DecodeJpegDirect(const uint8_t* data, size_t size, bool releaseInput, LoadScratch* scratch, int maxScans,
                              ResizeRequest* resize, FIBITMAP** dib);

}  // namespace tarnwick
