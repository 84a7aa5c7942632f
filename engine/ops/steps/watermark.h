// The parts of the watermark step, exposed for tests.
#pragma once

#include <FreeImage.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "core/settings.h"
#include "engine/ops/drawing.h"
#include "engine/run_context.h"

namespace tarnwick {

// "Text" with the file-name tokens put in, when it holds at least two
// "%". "%width%" and "%height%" give the image being drawn on (width by
// height, its size after resizing) and "%bpp%" the depth it will be
// written at (ChooseDepth of the source depth when the depth is
// automatic), not the values the previous file left in the run context.
std::string WatermarkText(const Settings& s, const RunContext& run, int width, int height);

// The placement area and the shift of its top-left corner in the image.
struct WatermarkArea {
  int64_t width = 0, height = 0;
  int64_t left = 0, top = 0;
};
// The image, or the inside of the frame when "Do Frame" is not 0 and the
// boundary setting is 1 ("FRAME").
WatermarkArea PlacementArea(const Settings& s, int boundary, int width, int height);

struct Placement {
  int64_t x = 0, y = 0;
};
// The anchor table: position 0 to 8 with the area's size aw by ah, the
// watermark's size ww by wh and the offsets dx, dy; any other position
// gives (0, 0). The area's shift is not included.
Placement AnchorPosition(int position, int64_t aw, int64_t ah, int64_t ww, int64_t wh, int64_t dx, int64_t dy);

// A canvas holds at most the part of a block that can land on the image:
// the watermark is cut to the top-left width by height pixels (the room
// the placement area leaves) after it is turned by angle (0: not turned).
struct CanvasBound {
  int64_t width = INT64_MAX, height = INT64_MAX;
  int angle = 0;
};

// A part of a block: its top-left corner and size within the block, and
// the whole block's size.
struct PixelWindow {
  int64_t left = 0, top = 0, width = 0, height = 0;
  int64_t fullWidth = 0, fullHeight = 0;
};

// The part of a block of width by height that a bound keeps: its top-left
// corner unturned, else what TurnedSourceWindow reads. Never empty.
PixelWindow BoundWindow(const CanvasBound& bound, int64_t width, int64_t height);
// The part of a width by height source that TurnedCorner reads for a
// corner of maxWidth by maxHeight (rows counted from the top).
PixelWindow TurnedSourceWindow(int64_t width, int64_t height, int angle, int64_t maxWidth, int64_t maxHeight);

// The top-left maxWidth by maxHeight pixels (or fewer) of
// FreeImage_Rotate(src, angle, no background) for a 32-bit src, computed
// without the whole turned bitmap; null when src is no 32-bit bitmap or
// memory fails.
FIBITMAP* TurnedCorner(FIBITMAP* src, int angle, int64_t maxWidth, int64_t maxHeight);
// The same from only the part of the source that window describes (as
// TurnedSourceWindow gives it, or larger); part is that window's pixels.
FIBITMAP* TurnedCorner(FIBITMAP* part, const PixelWindow& window, int angle, int64_t maxWidth, int64_t maxHeight);

// The text block (kind 1) on a canvas of its own size, in the layer's
// loaded font; null when there is no font or the canvas cannot be made.
// With a bound, only the block's part BoundWindow keeps is made (and told
// through drawn), its pixels exactly those of the whole block.
std::unique_ptr<Canvas> RenderTextBlock(DrawingLayer& layer, const Settings& s, const std::string& text,
                                        CanvasBound bound = {}, PixelWindow* drawn = nullptr);
// The picture (kind 2) from "Image" with "Image Opacity" and "Image
// Greyscale"; null when the file cannot be loaded. Bounded as above.
std::unique_ptr<Canvas> RenderPicture(DrawingLayer& layer, const Settings& s, CanvasBound bound = {},
                                      PixelWindow* drawn = nullptr);

}  // namespace tarnwick
