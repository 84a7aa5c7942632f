// The text of the watermark and its block of lines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/text.h"
#include "engine/naming.h"
#include "engine/ops/steps/step.h"
#include "engine/ops/steps/watermark.h"

namespace tarnwick {
namespace {

// The line break marker, matched in any letter case.
constexpr std::string_view kEol = "%eol%";

// Clamps the alpha to 0..255, so an opacity of 300 gives 255 and -5 gives 0.
Rgba WithAlpha(const std::string& colour, int alpha) {
  const Rgb c = ParseColour(colour);
  return {c.r, c.g, c.b, static_cast<uint8_t>(std::clamp(alpha, 0, 255))};
}

// n markers give n + 1 parts, empty ones kept: "a%eol%%eol%b" gives "a", "" and "b".
std::vector<std::string> SplitAtEol(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(kEol, from)) != std::string::npos; from = at + kEol.size())
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// Counts non-overlapping matches in the lower-cased text, so what must itself be lower case.
size_t CountNoCase(const std::string& text, std::string_view what) {
  const std::string lower = ToLower(text);
  size_t count = 0;
  for (size_t at = 0; (at = lower.find(what, at)) != std::string::npos; at += what.size()) ++count;
  return count;
}

// The left edge of a line of width lw on a canvas of width cw.
int64_t AlignedLeft(int alignment, int64_t cw, int64_t lw, int64_t padding) {
  switch (alignment) {
    case 0:
      return padding;
    case 1:
      // With cw 110 and lw 41, the left edge is 34.5, rounded to 35; padding plays no part in
      // centring.
      return std::llround(static_cast<double>(cw - lw) / 2.0);  // halves away from zero
    case 2:
      return cw - lw - padding;
    default:
      return 0;
  }
}

// Keeps 64-bit coordinates within int range for the drawing calls.
int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

std::string WatermarkText(const Settings& s, const RunContext& run, int width, int height) {
  const std::string& setting = s.text;
  // Fewer than two percent signs cannot hold a token, so the setting is returned untouched.
  if (std::count(setting.begin(), setting.end(), '%') < 2) return setting;
  // Works on a copy, so the size and depth put in for this image leave the shared run context
  // unchanged.
  RunContext current = run;
  current.outputWidth = width;
  current.outputHeight = height;
  if (run.autoDepth) current.outputDepth = ChooseDepth(run.outputExtension, run.sourceDepth);
  return ExpandTokens(setting, current, TokenScan::AsGiven);
}

std::unique_ptr<Canvas> RenderTextBlock(DrawingLayer& layer, const Settings& s, const std::string& input,
                                        CanvasBound bound, PixelWindow* drawn) {
  if (!layer.HasFont()) return nullptr;
  // The number of markers; 0 means a single line.
  const size_t lines = CountNoCase(input, kEol);
  std::vector<std::string> parts;
  int64_t tw = 0, bh = 0, ls = 0;
  if (lines > 0) {
    // Each marker in any case is rewritten in lower case, so the exact search in SplitAtEol finds
    // every one that was counted.
    parts = SplitAtEol(ReplaceAllNoCase(input, kEol, kEol));
    // For several lines, the widest and tallest lines are each at least 10 pixels.
    int64_t th = 10;
    tw = 10;
    for (const std::string& part : parts) {
      const TextSize size = layer.MeasureText(part);
      tw = std::max<int64_t>(tw, size.width);
      th = std::max<int64_t>(th, size.height);
    }
    ls = th + s.fontLeading;
    // Lines step by the tallest height plus leading. With 2 markers, th 20 and leading 4, ls is 24
    // and bh is 20 + 2 * 24 = 68.
    bh = th + static_cast<int64_t>(lines) * ls;
  } else {
    parts = {input};
    const TextSize size = layer.MeasureText(input);
    tw = size.width;
    bh = size.height;
  }
  const int64_t p = s.textPadding;
  // Padding goes on every side: tw 100 and p 5 give cw 110.
  const int64_t cw = tw + 2 * p, ch = bh + 2 * p;
  // The whole block must be a canvas the layer could make, bound or not.
  if (cw <= 0 || ch <= 0 || cw > INT32_MAX || ch > INT32_MAX || cw * ch > kMaxCanvasPixels) return nullptr;
  // Only the bound's window is made, and drawing is shifted by its corner so its pixels match the
  // whole block's.
  const PixelWindow window = BoundWindow(bound, cw, ch);
  if (drawn != nullptr) *drawn = window;
  const int width = static_cast<int>(window.width), height = static_cast<int>(window.height);

  const bool antialiased = s.textAntialiasing == 1;
  // Without antialiasing the opacities go into the colours; with it, both are drawn opaque and
  // each opacity is applied when layering.
  const Rgba front = WithAlpha(s.fontColor, antialiased ? 255 : s.textOpacity);
  const Rgba back = WithAlpha(s.backColor, antialiased ? 255 : s.backOpacity);
  // Without antialiasing the canvas starts as the background box; with it, the canvas starts
  // transparent.
  std::unique_ptr<Canvas> text = layer.CreateCanvas(width, height, antialiased ? Rgba{0, 0, 0, 0} : back);
  if (text == nullptr) return nullptr;
  for (size_t i = 0; i < parts.size(); ++i) {
    // A single line sits at the padding; split lines are aligned, each measured the way it will be
    // drawn.
    int64_t x = p;
    if (lines > 0) {
      const int64_t lw =
          antialiased ? std::llround(layer.VectorTextWidth(parts[i])) : layer.MeasureText(parts[i]).width;
      x = AlignedLeft(s.textAlignment, cw, lw, p);
    }
    // Lines stand ls apart, below the top padding.
    const int64_t y = p + static_cast<int64_t>(i) * ls;
    layer.DrawText(*text, parts[i], ToInt(x - window.left), ToInt(y - window.top), front, back, antialiased);
  }
  if (!antialiased) return text;

  // Antialiased: the opaque box and the opaque text, each laid onto a
  // transparent canvas with its own opacity.
  std::unique_ptr<Canvas> box = layer.CreateCanvas(width, height, back);
  // The box is laid first and the text over it, each blended by its own opacity.
  std::unique_ptr<Canvas> result = layer.CreateCanvas(width, height, Rgba{0, 0, 0, 0});
  if (box == nullptr || result == nullptr) return nullptr;
  result->DrawCanvas(*box, 0, 0, s.backOpacity, DrawMode::Blend);
  result->DrawCanvas(*text, 0, 0, s.textOpacity, DrawMode::Blend);
  return result;
}

}  // namespace tarnwick
