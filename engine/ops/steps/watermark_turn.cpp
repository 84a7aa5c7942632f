// The top-left corner of a turned watermark, computed alone. FreeImage
// turns a 32-bit bitmap by quarter turns (exact) and then by three shears
// (Paeth), each shear blending two neighbouring pixels of a line. An
// output pixel therefore depends on a small neighbourhood, and the corner
// that can land on the image is worked out from the part of each shear it
// needs, with the same arithmetic, so its pixels are exactly those of
// FreeImage_Rotate while memory and time follow the corner, not the
// turned bounding box of a picture that may be thousands of pixels wide.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/ops/steps/watermark.h"

namespace tarnwick {
namespace {

using Px = std::array<uint8_t, 4>;

// A rectangle of computed pixels of one stage: rows [row0, row0 + rows),
// columns [col0, col0 + cols), in FreeImage's order (row 0 at the bottom).
struct Region {
  int64_t row0 = 0, col0 = 0, rows = 0, cols = 0;
  std::vector<Px> pixels;
  Px At(int64_t row, int64_t col) const { return pixels[static_cast<size_t>((row - row0) * cols + (col - col0))]; }
  Px& Set(int64_t row, int64_t col) { return pixels[static_cast<size_t>((row - row0) * cols + (col - col0))]; }
};

Px Left(const Px& p, double weight) {
  Px l;
  for (size_t j = 0; j < 4; ++j) l[j] = static_cast<uint8_t>(0 + (p[j] - 0) * weight + 0.5);
  return l;
}

// One pixel of a skewed line: position pos of the output, from a source
// line of len pixels moved by offset, the fraction weight going right.
template <class Get>
Px SkewPixel(const Get& get, int64_t len, int64_t pos, int offset, double weight) {
  const int64_t i = pos - offset;
  if (i < 0 || i > len) return Px{};
  if (i == len) return Left(get(len - 1), weight);
  const Px s = get(i);
  const Px l = Left(s, weight);
  const Px old = i > 0 ? Left(get(i - 1), weight) : Px{};
  Px out;
  for (size_t j = 0; j < 4; ++j) out[j] = static_cast<uint8_t>(s[j] - (l[j] - old[j]));
  return out;
}

void Split(double offset, int& whole, double& fraction) {
  whole = static_cast<int>(std::floor(offset));
  fraction = offset - static_cast<double>(whole);
}

// Everything about one turn that does not depend on the pixels: the sizes
// and offsets of the stages, the parts of them the corner needs, and the
// part of the source those read.
struct TurnPlan {
  int64_t w0 = 0, h0 = 0;  // the source
  int quarter = 0;
  int64_t W = 0, H = 0;  // after the quarter turns
  bool sheared = false;
  double sinE = 0, tanH = 0;
  int64_t width1 = 0, height1 = 0, width2 = 0, height2 = 0, width3 = 0, height3 = 0;
  std::vector<int> off2, off3;
  std::vector<double> weight2, weight3;
  int64_t outWidth = 0, outHeight = 0;  // of the whole turned bitmap
  int64_t ww = 0, wh = 0;               // of the corner
  Region stage1, stage2;                // without pixels yet
  // The quarter-turned picture's rows and columns that are read.
  int64_t imageRow0 = 0, imageRow1 = 0, imageCol0 = 0, imageCol1 = 0;

  void Shear1(int64_t u, int& whole, double& fraction) const {
    const double shear = tanH >= 0 ? (static_cast<double>(u) + 0.5) * tanH
                                   : (static_cast<double>(u) - static_cast<double>(height1) + 0.5) * tanH;
    Split(shear, whole, fraction);
  }
};

TurnPlan Plan(int64_t w0, int64_t h0, int angle, int64_t maxWidth, int64_t maxHeight) {
  TurnPlan p;
  p.w0 = w0;
  p.h0 = h0;
  // Bitmaps are stored bottom row first, so FreeImage turns by -angle, and
  // brings that into [0, 360) with quarter turns first.
  double d = -static_cast<double>(angle);
  while (d >= 360) d -= 360;
  while (d < 0) d += 360;
  if (d > 45 && d <= 135) {
    p.quarter = 1;
    d -= 90;
  } else if (d > 135 && d <= 225) {
    p.quarter = 2;
    d -= 180;
  } else if (d > 225 && d <= 315) {
    p.quarter = 3;
    d -= 270;
  }
  p.W = p.quarter % 2 == 1 ? h0 : w0;
  p.H = p.quarter % 2 == 1 ? w0 : h0;
  p.sheared = d != 0;
  if (!p.sheared) {
    p.outWidth = p.W;
    p.outHeight = p.H;
    p.ww = std::min(p.W, maxWidth);
    p.wh = std::min(p.H, maxHeight);
    p.imageRow0 = p.H - p.wh;
    p.imageRow1 = p.H;
    p.imageCol1 = p.ww;
    return p;
  }
  const double W = static_cast<double>(p.W), H = static_cast<double>(p.H);
  const double rad = d * std::numbers::pi / double(180);
  p.sinE = std::sin(rad);
  p.tanH = std::tan(rad / 2);
  p.width1 = p.W + static_cast<unsigned>(H * std::fabs(p.tanH) + 0.5);
  p.height1 = p.H;
  p.width2 = p.width1;
  p.height2 = static_cast<unsigned>(W * std::fabs(p.sinE) + H * std::cos(rad) + 0.5) + 1;
  p.width3 = static_cast<unsigned>(H * std::fabs(p.sinE) + W * std::cos(rad) + 0.5) + 1;
  p.height3 = p.height2;
  p.outWidth = p.width3;
  p.outHeight = p.height3;

  // Shear offsets as FreeImage steps through them, by repeated addition.
  p.off2.resize(static_cast<size_t>(p.width2));
  p.weight2.resize(static_cast<size_t>(p.width2));
  double offset = p.sinE > 0 ? (W - 1.0) * p.sinE : -p.sinE * (W - static_cast<double>(p.width2));
  for (int64_t u = 0; u < p.width2; ++u, offset -= p.sinE) Split(offset, p.off2[u], p.weight2[u]);
  p.off3.resize(static_cast<size_t>(p.height3));
  p.weight3.resize(static_cast<size_t>(p.height3));
  offset = p.sinE >= 0 ? (W - 1.0) * p.sinE * -p.tanH
                       : p.tanH * ((W - 1.0) * -p.sinE + (1.0 - static_cast<double>(p.height3)));
  for (int64_t u = 0; u < p.height3; ++u, offset += p.tanH) Split(offset, p.off3[u], p.weight3[u]);

  // The corner's rows of the third stage and the second stage's part they
  // read; then the first stage's part that one reads, and the picture's.
  p.ww = std::min(p.width3, maxWidth);
  p.wh = std::min(p.height3, maxHeight);
  const int64_t rowLo = p.height3 - p.wh, rowHi = p.height3;
  int64_t colLo = p.width2, colHi = 0;
  for (int64_t r = rowLo; r < rowHi; ++r) {
    colLo = std::min<int64_t>(colLo, -p.off3[r] - 1);
    colHi = std::max<int64_t>(colHi, p.ww - p.off3[r]);
  }
  colLo = std::max<int64_t>(colLo, 0);
  colHi = std::min<int64_t>(colHi, p.width2);
  p.stage2 = Region{rowLo, colLo, rowHi - rowLo, std::max<int64_t>(colHi - colLo, 0), {}};
  int64_t row1Lo = p.height1, row1Hi = 0;
  for (int64_t c = p.stage2.col0; c < p.stage2.col0 + p.stage2.cols; ++c) {
    row1Lo = std::min<int64_t>(row1Lo, rowLo - p.off2[c] - 1);
    row1Hi = std::max<int64_t>(row1Hi, rowHi - p.off2[c]);
  }
  row1Lo = std::max<int64_t>(row1Lo, 0);
  row1Hi = std::min<int64_t>(row1Hi, p.height1);
  p.stage1 = Region{row1Lo, p.stage2.col0, std::max<int64_t>(row1Hi - row1Lo, 0), p.stage2.cols, {}};
  p.imageRow0 = p.stage1.row0;
  p.imageRow1 = p.stage1.row0 + p.stage1.rows;
  p.imageCol0 = p.W;
  p.imageCol1 = 0;
  for (int64_t u = p.imageRow0; u < p.imageRow1 && p.stage1.cols > 0; ++u) {
    int whole;
    double fraction;
    p.Shear1(u, whole, fraction);
    p.imageCol0 = std::min<int64_t>(p.imageCol0, p.stage1.col0 - whole - 1);
    p.imageCol1 = std::max<int64_t>(p.imageCol1, p.stage1.col0 + p.stage1.cols - whole);
  }
  p.imageCol0 = std::max<int64_t>(p.imageCol0, 0);
  p.imageCol1 = std::min<int64_t>(p.imageCol1, p.W);
  return p;
}

}  // namespace

PixelWindow TurnedSourceWindow(int64_t width, int64_t height, int angle, int64_t maxWidth, int64_t maxHeight) {
  const TurnPlan p = Plan(width, height, angle, maxWidth, maxHeight);
  // The picture's rows and columns (bottom row first) back through the
  // quarter turns to the source's.
  const int64_t r0 = p.imageRow0, r1 = p.imageRow1, c0 = p.imageCol0, c1 = p.imageCol1;
  int64_t rowLo = r0, rowHi = r1, colLo = c0, colHi = c1;
  if (p.quarter == 1) {
    rowLo = c0, rowHi = c1, colLo = p.H - r1, colHi = p.H - r0;
  } else if (p.quarter == 2) {
    rowLo = p.H - r1, rowHi = p.H - r0, colLo = p.W - c1, colHi = p.W - c0;
  } else if (p.quarter == 3) {
    rowLo = p.W - c1, rowHi = p.W - c0, colLo = r0, colHi = r1;
  }
  PixelWindow window{colLo, height - rowHi, colHi - colLo, rowHi - rowLo, width, height};
  // Nothing read: one pixel stands for the picture all the same.
  if (window.width <= 0 || window.height <= 0) window = PixelWindow{0, 0, 1, 1, width, height};
  return window;
}

FIBITMAP* TurnedCorner(FIBITMAP* part, const PixelWindow& window, int angle, int64_t maxWidth, int64_t maxHeight) {
  if (part == nullptr || FreeImage_GetBPP(part) != 32 || FreeImage_GetImageType(part) != FIT_BITMAP || maxWidth < 1 ||
      maxHeight < 1 || static_cast<int64_t>(FreeImage_GetWidth(part)) != window.width ||
      static_cast<int64_t>(FreeImage_GetHeight(part)) != window.height)
    return nullptr;
  TurnPlan p = Plan(window.fullWidth, window.fullHeight, angle, maxWidth, maxHeight);
  // A source pixel by its row (bottom first) and column in the whole
  // source; only the window's part is there, and only it is read.
  const int64_t partBottom = window.fullHeight - window.top - window.height;
  const auto srcPixel = [&](int64_t row, int64_t col) {
    Px px;
    std::memcpy(px.data(), FreeImage_GetScanLine(part, static_cast<int>(row - partBottom)) + (col - window.left) * 4,
                4);
    return px;
  };
  const auto image = [&](int64_t row, int64_t col) {
    switch (p.quarter) {
      case 1:
        return srcPixel(col, p.H - 1 - row);
      case 2:
        return srcPixel(p.H - 1 - row, p.W - 1 - col);
      case 3:
        return srcPixel(p.W - 1 - col, row);
      default:
        return srcPixel(row, col);
    }
  };
  const auto corner = [&p](const auto& pixel) -> FIBITMAP* {
    FIBITMAP* out = FreeImage_Allocate(static_cast<int>(p.ww), static_cast<int>(p.wh), 32, FI_RGBA_RED_MASK,
                                       FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (out == nullptr) return nullptr;
    for (int64_t k = 0; k < p.wh; ++k) {
      BYTE* line = FreeImage_GetScanLine(out, static_cast<int>(k));
      for (int64_t x = 0; x < p.ww; ++x) {
        const Px px = pixel(p.outHeight - p.wh + k, x);
        std::memcpy(line + x * 4, px.data(), 4);
      }
    }
    return out;
  };
  if (!p.sheared) return corner(image);

  Region& stage1 = p.stage1;
  Region& stage2 = p.stage2;
  stage1.pixels.resize(static_cast<size_t>(stage1.rows * stage1.cols));
  for (int64_t u = stage1.row0; u < stage1.row0 + stage1.rows; ++u) {
    int whole;
    double fraction;
    p.Shear1(u, whole, fraction);
    const auto get = [&](int64_t i) { return image(u, i); };
    for (int64_t x = stage1.col0; x < stage1.col0 + stage1.cols; ++x)
      stage1.Set(u, x) = SkewPixel(get, p.W, x, whole, fraction);
  }
  stage2.pixels.resize(static_cast<size_t>(stage2.rows * stage2.cols));
  for (int64_t c = stage2.col0; c < stage2.col0 + stage2.cols; ++c) {
    const auto get = [&](int64_t i) { return stage1.At(i, c); };
    for (int64_t y = stage2.row0; y < stage2.row0 + stage2.rows; ++y)
      stage2.Set(y, c) = SkewPixel(get, p.height1, y, p.off2[c], p.weight2[c]);
  }
  return corner([&](int64_t r, int64_t x) {
    const auto get = [&](int64_t i) { return stage2.At(r, i); };
    return SkewPixel(get, p.width2, x, p.off3[r], p.weight3[r]);
  });
}

FIBITMAP* TurnedCorner(FIBITMAP* src, int angle, int64_t maxWidth, int64_t maxHeight) {
  if (src == nullptr) return nullptr;
  const int64_t w = FreeImage_GetWidth(src), h = FreeImage_GetHeight(src);
  return TurnedCorner(src, PixelWindow{0, 0, w, h, w, h}, angle, maxWidth, maxHeight);
}

}  // namespace tarnwick
