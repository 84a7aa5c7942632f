// A separable rescaler that gives exactly the pixels of FreeImage_Rescale
// (the same weight tables, the same order of passes and sums in double
// precision, the same rounding of the pass between), with each pass split
// over the cores. What a pixel becomes never depends on the split.
#pragma once

#include <FreeImage.h>

namespace tarnwick {

// The rescaled copy of src, or null when src is a kind this rescaler does
// not cover (anything but a standard bitmap of 24 or 32 bits or of 8 bits
// with a plain grey palette, or a target equal to the source size) or
// memory fails; FreeImage_Rescale then serves. threads 0 takes one thread
// per core.
FIBITMAP* RescaleExact(FIBITMAP* src, int width, int height, FREE_IMAGE_FILTER filter, unsigned threads = 0);

}  // namespace tarnwick
