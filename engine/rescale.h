// A separable rescaler that gives exactly the pixels of FreeImage_Rescale
// (the same weight tables, the same order of passes and sums in double
// precision, the same rounding of the pass between), with each pass split
// over the cores. What a pixel becomes never depends on the split.
#pragma once

#include <FreeImage.h>

#include <cstdint>

namespace tarnwick {

// The rescaled copy of src, or null when src is a kind this rescaler does
// not cover (anything but a standard bitmap of 24 or 32 bits or of 8 bits
// with a plain grey palette, or a target equal to the source size) or
// memory fails; FreeImage_Rescale then serves. threads 0 takes one thread
// per usable core, at most 16.
FIBITMAP* RescaleExact(FIBITMAP* src, int width, int height, FREE_IMAGE_FILTER filter, unsigned threads = 0);

// A resize the loader may do while it decodes: plan answers, for the
// decoded size, whether the image is to be rescaled and to what; done tells
// the caller that the loaded bitmap is already rescaled.
struct ResizeRequest {
  bool (*plan)(const void* context, unsigned width, unsigned height, unsigned* newWidth, unsigned* newHeight,
               FREE_IMAGE_FILTER* filter) = nullptr;
  const void* context = nullptr;
  bool done = false;
};

// The same rescale for a target narrower than the source, fed with the
// source's rows band by band, top row first, as a decoder gives them. In
// FreeImage's order the narrower target is filtered across first, so each
// band is filtered on a helper thread while the next one decodes, and no
// bitmap of the full source size is ever made.
class RowStreamRescaler {
 public:
  // Null when the case is not covered (bpp other than 8 or 24, a target not
  // narrower than the source) or memory fails.
  static RowStreamRescaler* Create(unsigned srcWidth, unsigned srcHeight, unsigned bpp, unsigned dstWidth,
                                   unsigned dstHeight, FREE_IMAGE_FILTER filter);
  ~RowStreamRescaler();
  RowStreamRescaler(const RowStreamRescaler&) = delete;
  RowStreamRescaler& operator=(const RowStreamRescaler&) = delete;

  unsigned BandRows() const { return kBand; }
  // Rows to fill for the next band, kBand of them.
  uint8_t* const* NextBand();
  // The band holds the image's rows [first, first + count), counted from the
  // top.
  void BandFilled(unsigned first, unsigned count);
  // The rescaled bitmap once every row was given; null when memory failed.
  FIBITMAP* Finish();

  struct State;

 private:
  static constexpr unsigned kBand = 32;
  explicit RowStreamRescaler(State* state) : state_(state) {}
  State* state_;
};

}  // namespace tarnwick
