// The solid frame's band widths, shared by the frame and watermark steps,
// and its overlay, shared by the frame step and the streamed path.
#pragma once

#include <functional>
#include <memory>

#include "core/settings.h"
#include "engine/ops/drawing.h"

namespace tarnwick {

struct FrameWidths {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// "Solid Left", "Solid Right", "Solid Top" and "Solid Bottom" as the frame
// draws them on a width by height image: a negative width counts as 0 and
// a width beyond the image's side as that side (left and right up to the
// width, top and bottom up to the height). So every band stays a shape
// inside the image, and bands wider than half the image overlap, the later
// ones covering the earlier.
FrameWidths FrameBandWidths(const Settings& s, int width, int height);

// One part of the frame's overlay: the bands within a strip of the image
// whose top-left corner is (x, y), on a canvas of the strip's size, to be
// laid over the picture by its alpha.
struct FrameOverlay {
  int x = 0, y = 0;
  std::unique_ptr<Canvas> canvas;
};

// Draws the overlay of a solid frame on a width by height image, part by
// part, each handed to take as soon as it is drawn. The parts do not
// overlap, and pixels outside them stay as they are. No part when the frame
// draws nothing (kind other than solid, no width, opacity 0). False when a
// canvas cannot be had or take refuses a part.
bool DrawFrameOverlays(const Settings& s, DrawingLayer& layer, int width, int height,
                       const std::function<bool(FrameOverlay&&)>& take);

}  // namespace tarnwick
