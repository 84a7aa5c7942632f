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
#include <vector>

#include "engine/steps/watermark.h"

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

}  // namespace

FIBITMAP* TurnedCorner(FIBITMAP* src, int angle, int64_t maxWidth, int64_t maxHeight) {
  if (src == nullptr || FreeImage_GetBPP(src) != 32 || FreeImage_GetImageType(src) != FIT_BITMAP || maxWidth < 1 ||
      maxHeight < 1)
    return nullptr;
  const int64_t w0 = FreeImage_GetWidth(src), h0 = FreeImage_GetHeight(src);
  const auto srcPixel = [src](int64_t row, int64_t col) {
    Px p;
    std::memcpy(p.data(), FreeImage_GetScanLine(src, static_cast<int>(row)) + col * 4, 4);
    return p;
  };
  // Bitmaps are stored bottom row first, so FreeImage turns by -angle, and
  // brings that into [0, 360) with quarter turns first.
  double d = -static_cast<double>(angle);
  while (d >= 360) d -= 360;
  while (d < 0) d += 360;
  int quarter = 0;
  if (d > 45 && d <= 135) {
    quarter = 1;
    d -= 90;
  } else if (d > 135 && d <= 225) {
    quarter = 2;
    d -= 180;
  } else if (d > 225 && d <= 315) {
    quarter = 3;
    d -= 270;
  }
  const int64_t W = quarter % 2 == 1 ? h0 : w0, H = quarter % 2 == 1 ? w0 : h0;
  // The quarter-turned picture, read through the source.
  const auto image = [&](int64_t row, int64_t col) {
    switch (quarter) {
      case 1:
        return srcPixel(col, H - 1 - row);
      case 2:
        return srcPixel(H - 1 - row, W - 1 - col);
      case 3:
        return srcPixel(W - 1 - col, row);
      default:
        return srcPixel(row, col);
    }
  };

  const auto corner = [](int64_t width, int64_t height, int64_t maxW, int64_t maxH, const auto& pixel) -> FIBITMAP* {
    const int64_t ww = std::min(width, maxW), wh = std::min(height, maxH);
    FIBITMAP* out = FreeImage_Allocate(static_cast<int>(ww), static_cast<int>(wh), 32, FI_RGBA_RED_MASK,
                                       FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (out == nullptr) return nullptr;
    for (int64_t k = 0; k < wh; ++k) {
      BYTE* line = FreeImage_GetScanLine(out, static_cast<int>(k));
      for (int64_t x = 0; x < ww; ++x) {
        const Px p = pixel(height - wh + k, x);
        std::memcpy(line + x * 4, p.data(), 4);
      }
    }
    return out;
  };
  if (d == 0) return corner(W, H, maxWidth, maxHeight, image);

  const double pi = double(3.1415926535897932384626433832795);
  const double rad = d * pi / double(180);
  const double sinE = std::sin(rad);
  const double tanH = std::tan(rad / 2);
  const int64_t width1 = W + static_cast<unsigned>(static_cast<double>(H) * std::fabs(tanH) + 0.5);
  const int64_t height1 = H;
  const int64_t width2 = width1;
  const int64_t height2 =
      static_cast<unsigned>(static_cast<double>(W) * std::fabs(sinE) + static_cast<double>(H) * std::cos(rad) + 0.5) +
      1;
  const int64_t width3 =
      static_cast<unsigned>(static_cast<double>(H) * std::fabs(sinE) + static_cast<double>(W) * std::cos(rad) + 0.5) +
      1;
  const int64_t height3 = height2;

  // Shear offsets as FreeImage steps through them, by repeated addition.
  const auto split = [](double offset, int& whole, double& fraction) {
    whole = static_cast<int>(std::floor(offset));
    fraction = offset - static_cast<double>(whole);
  };
  std::vector<int> off2(static_cast<size_t>(width2));
  std::vector<double> weight2(static_cast<size_t>(width2));
  double offset = sinE > 0 ? (static_cast<double>(W) - 1.0) * sinE
                           : -sinE * (static_cast<double>(W) - static_cast<double>(static_cast<unsigned>(width2)));
  for (int64_t u = 0; u < width2; ++u, offset -= sinE) split(offset, off2[u], weight2[u]);
  std::vector<int> off3(static_cast<size_t>(height3));
  std::vector<double> weight3(static_cast<size_t>(height3));
  offset = sinE >= 0 ? (static_cast<double>(W) - 1.0) * sinE * -tanH
                     : tanH * ((static_cast<double>(W) - 1.0) * -sinE +
                               (1.0 - static_cast<double>(static_cast<unsigned>(height3))));
  for (int64_t u = 0; u < height3; ++u, offset += tanH) split(offset, off3[u], weight3[u]);
  const auto shear1 = [&](int64_t u, int& whole, double& fraction) {
    const double shear = tanH >= 0 ? (static_cast<double>(u) + 0.5) * tanH
                                   : (static_cast<double>(u) - static_cast<double>(height1) + 0.5) * tanH;
    split(shear, whole, fraction);
  };

  // The corner's rows of the third stage and the second stage's part they
  // read; then the first stage's part that one reads.
  const int64_t ww = std::min(width3, maxWidth), wh = std::min(height3, maxHeight);
  const int64_t rowLo = height3 - wh, rowHi = height3;
  int64_t colLo = width2, colHi = 0;
  for (int64_t r = rowLo; r < rowHi; ++r) {
    colLo = std::min<int64_t>(colLo, -off3[r] - 1);
    colHi = std::max<int64_t>(colHi, ww - off3[r]);
  }
  colLo = std::max<int64_t>(colLo, 0);
  colHi = std::min<int64_t>(colHi, width2);
  Region stage2{rowLo, colLo, rowHi - rowLo, std::max<int64_t>(colHi - colLo, 0), {}};
  int64_t row1Lo = height1, row1Hi = 0;
  for (int64_t c = stage2.col0; c < stage2.col0 + stage2.cols; ++c) {
    row1Lo = std::min<int64_t>(row1Lo, rowLo - off2[c] - 1);
    row1Hi = std::max<int64_t>(row1Hi, rowHi - off2[c]);
  }
  row1Lo = std::max<int64_t>(row1Lo, 0);
  row1Hi = std::min<int64_t>(row1Hi, height1);
  Region stage1{row1Lo, stage2.col0, std::max<int64_t>(row1Hi - row1Lo, 0), stage2.cols, {}};

  stage1.pixels.resize(static_cast<size_t>(stage1.rows * stage1.cols));
  for (int64_t u = stage1.row0; u < stage1.row0 + stage1.rows; ++u) {
    int whole;
    double fraction;
    shear1(u, whole, fraction);
    const auto get = [&](int64_t i) { return image(u, i); };
    for (int64_t x = stage1.col0; x < stage1.col0 + stage1.cols; ++x)
      stage1.Set(u, x) = SkewPixel(get, W, x, whole, fraction);
  }
  stage2.pixels.resize(static_cast<size_t>(stage2.rows * stage2.cols));
  for (int64_t c = stage2.col0; c < stage2.col0 + stage2.cols; ++c) {
    const auto get = [&](int64_t i) { return stage1.At(i, c); };
    for (int64_t y = stage2.row0; y < stage2.row0 + stage2.rows; ++y)
      stage2.Set(y, c) = SkewPixel(get, height1, y, off2[c], weight2[c]);
  }
  return corner(width3, height3, maxWidth, maxHeight, [&](int64_t r, int64_t x) {
    const auto get = [&](int64_t i) { return stage2.At(r, i); };
    return SkewPixel(get, width2, x, off3[r], weight3[r]);
  });
}

}  // namespace tarnwick
