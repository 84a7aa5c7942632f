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

// The threads the image work of one conversion may use: the cores, shared
// out among the conversions that run at once. A batch of J jobs on C cores
// sets max(1, C / J), so the process never runs more image threads than
// cores; 0 puts back one per core (at most 16).
void SetImageThreadBudget(unsigned threads);
unsigned ImageThreadBudget();

// Takes finished rows one at a time, top row first.
class RowSink {
 public:
  virtual bool Row(const uint8_t* row) = 0;

 protected:
  ~RowSink() = default;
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
  // With a sink, no bitmap is made: each row of the result goes to the
  // sink as soon as the source rows it needs are in, and only a window of
  // filtered rows is kept (Drain, not Finish, ends it).
  static RowStreamRescaler* Create(unsigned srcWidth, unsigned srcHeight, unsigned bpp, unsigned dstWidth,
                                   unsigned dstHeight, FREE_IMAGE_FILTER filter, RowSink* sink = nullptr);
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
  // With a sink: true once every row went to it; SinkFailed tells early
  // that one was refused, so that the decode can stop.
  bool Drain();
  bool SinkFailed() const;

  struct State;

 private:
  static constexpr unsigned kBand = 32;
  explicit RowStreamRescaler(State* state) : state_(state) {}
  State* state_;
};

}  // namespace tarnwick
