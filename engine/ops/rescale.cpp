#include "engine/ops/rescale.h"

#include <immintrin.h>
#include <pthread.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "platform/thread.h"

namespace tarnwick {
namespace {

// The six filters, as FreeImage defines them, with their support widths.

double Box(double x) { return std::fabs(x) <= 0.5 ? 1.0 : 0.0; }

double Bilinear(double x) {
  x = std::fabs(x);
  return x < 1 ? 1 - x : 0.0;
}

double BSpline(double x) {
  x = std::fabs(x);
  if (x < 1) return (4 + x * x * (-6 + 3 * x)) / 6;
  if (x < 2) {
    const double t = 2 - x;
    return t * t * t / 6;
  }
  return 0;
}

// Mitchell and Netravali's cubic with b = c = 1/3.
struct Cubic {
  double p0, p2, p3, q0, q1, q2, q3;
  Cubic() {
    const double b = 1 / static_cast<double>(3), c = 1 / static_cast<double>(3);
    p0 = (6 - 2 * b) / 6;
    p2 = (-18 + 12 * b + 6 * c) / 6;
    p3 = (12 - 9 * b - 6 * c) / 6;
    q0 = (8 * b + 24 * c) / 6;
    q1 = (-12 * b - 48 * c) / 6;
    q2 = (6 * b + 30 * c) / 6;
    q3 = (-b - 6 * c) / 6;
  }
};

double Bicubic(double x) {
  static const Cubic k;
  x = std::fabs(x);
  if (x < 1) return k.p0 + x * x * (k.p2 + x * k.p3);
  if (x < 2) return k.q0 + x * (k.q1 + x * (k.q2 + x * k.q3));
  return 0;
}

double CatmullRom(double x) {
  if (x < -2) return 0;
  if (x < -1) return 0.5 * (4 + x * (8 + x * (5 + x)));
  if (x < 0) return 0.5 * (2 + x * x * (-5 - 3 * x));
  if (x < 1) return 0.5 * (2 + x * x * (-5 + 3 * x));
  if (x < 2) return 0.5 * (4 + x * (-8 + x * (5 - x)));
  return 0;
}

double Sinc(double x) {
  if (x != 0) {
    x *= std::numbers::pi;
    return std::sin(x) / x;
  }
  return 1;
}

double Lanczos3(double x) {
  x = std::fabs(x);
  return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}

struct Filter {
  double (*function)(double);
  double width;
};

bool FilterOf(FREE_IMAGE_FILTER filter, Filter* out) {
  switch (filter) {
    case FILTER_BOX:
      *out = {Box, 0.5};
      return true;
    case FILTER_BILINEAR:
      *out = {Bilinear, 1};
      return true;
    case FILTER_BSPLINE:
      *out = {BSpline, 2};
      return true;
    case FILTER_BICUBIC:
      *out = {Bicubic, 2};
      return true;
    case FILTER_CATMULLROM:
      *out = {CatmullRom, 2};
      return true;
    case FILTER_LANCZOS3:
      *out = {Lanczos3, 3};
      return true;
  }
  return false;
}

// For each destination pixel of a line: the first source pixel and the
// normalised weights of the source pixels from there, with the zero weights
// at the right end dropped.
struct Weights {
  unsigned window = 0;
  std::vector<unsigned> left, count;
  std::vector<double> weight;  // window per destination pixel
  const double* Of(unsigned u) const { return weight.data() + static_cast<size_t>(u) * window; }
};

bool MakeWeights(const Filter& filter, unsigned dstSize, unsigned srcSize, Weights* table) {
  const double scale = static_cast<double>(dstSize) / static_cast<double>(srcSize);
  double width = filter.width, filterScale = 1.0;
  if (scale < 1.0) {
    width = filter.width / scale;
    filterScale = scale;
  }
  table->window = 2 * static_cast<unsigned>(static_cast<int>(std::ceil(width))) + 1;
  const size_t cells = static_cast<size_t>(table->window) * dstSize;
  table->left.assign(dstSize, 0);
  table->count.assign(dstSize, 0);
  table->weight.assign(cells, 0.0);
  const double offset = 0.5 / scale;
  for (unsigned u = 0; u < dstSize; ++u) {
    const double center = static_cast<double>(u) / scale + offset;
    const int left = std::max(0, static_cast<int>(center - width + 0.5));
    const int right = std::min(static_cast<int>(center + width + 0.5), static_cast<int>(srcSize));
    if (right - left > static_cast<int>(table->window) || right <= left) return false;
    double* w = table->weight.data() + static_cast<size_t>(u) * table->window;
    double total = 0;
    for (int i = left; i < right; ++i) {
      const double value = filterScale * filter.function(filterScale * (static_cast<double>(i) + 0.5 - center));
      w[i - left] = value;
      total += value;
    }
    if (total > 0 && total != 1) {
      for (int i = left; i < right; ++i) w[i - left] /= total;
    }
    int end = right;
    for (int trailing = right - left - 1; trailing >= 0 && w[trailing] == 0; --trailing) {
      --end;
      if (end == left) break;
    }
    table->left[u] = static_cast<unsigned>(left);
    table->count[u] = static_cast<unsigned>(end - left);
  }
  return true;
}

inline uint8_t Clamp(double value) {
  const int v = static_cast<int>(value + 0.5);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A plane of rows in memory order (FreeImage's bottom-up scanlines).
// With ring set, only that many rows are kept, row y in slot y % ring.
struct Plane {
  uint8_t* bits;
  size_t pitch;
  unsigned ring = 0;
  uint8_t* Row(unsigned y) const { return bits + (ring != 0 ? y % ring : y) * pitch; }
};

// The pixels of a source row as doubles, with room for a whole vector
// load past the last pixel: each byte is converted once, not once per
// destination pixel it reaches.
void ToDoubles(const uint8_t* s, size_t count, double* out) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<double>(s[i]);
}

// Horizontal pass over one row: each destination pixel sums its source
// pixels, channel by channel, in order.
template <int C>
void HorizontalRow(const double* row, uint8_t* d, unsigned dstWidth, const Weights& table) {
  for (unsigned x = 0; x < dstWidth; ++x) {
    const double* w = table.Of(x);
    const double* p = row + static_cast<size_t>(table.left[x]) * C;
    const unsigned n = table.count[x];
    double sum[C] = {};
    for (unsigned i = 0; i < n; ++i) {
      const double weight = w[i];
      for (int c = 0; c < C; ++c) sum[c] += weight * p[c];
      p += C;
    }
    for (int c = 0; c < C; ++c) d[c] = Clamp(sum[c]);
    d += C;
  }
}

// The same sums with the channels of a pixel side by side in one vector:
// each lane multiplies and adds exactly as the scalar code does (no fused
// multiply-add), so the results are the same bits.
template <int C>
__attribute__((target("avx"))) inline __m256d SumAvx(__m256d acc, const double* w, const double* p, unsigned from,
                                                     unsigned to) {
  for (unsigned i = from; i < to; ++i)
    acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_set1_pd(w[i]), _mm256_loadu_pd(p + i * C)));
  return acc;
}

// The same sums with the channels of a pixel side by side in one vector:
// each lane multiplies and adds exactly as the scalar code does (no fused
// multiply-add), so the results are the same bits. Four destination pixels
// are summed together, each in its own order, so that one sum does not wait
// for the last addition of another.
template <int C>
__attribute__((target("avx"))) void HorizontalRowAvx(const double* row, uint8_t* d, unsigned dstWidth,
                                                     const Weights& table) {
  alignas(32) double sum[4][4];
  unsigned x = 0;
  for (; x + 4 <= dstWidth; x += 4) {
    const double* w[4];
    const double* p[4];
    unsigned n[4];
    for (int k = 0; k < 4; ++k) {
      w[k] = table.Of(x + k);
      p[k] = row + static_cast<size_t>(table.left[x + k]) * C;
      n[k] = table.count[x + k];
    }
    const unsigned common = std::min(std::min(n[0], n[1]), std::min(n[2], n[3]));
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (unsigned i = 0; i < common; ++i) {
      a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_set1_pd(w[0][i]), _mm256_loadu_pd(p[0] + i * C)));
      a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_set1_pd(w[1][i]), _mm256_loadu_pd(p[1] + i * C)));
      a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_set1_pd(w[2][i]), _mm256_loadu_pd(p[2] + i * C)));
      a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_set1_pd(w[3][i]), _mm256_loadu_pd(p[3] + i * C)));
    }
    _mm256_store_pd(sum[0], SumAvx<C>(a0, w[0], p[0], common, n[0]));
    _mm256_store_pd(sum[1], SumAvx<C>(a1, w[1], p[1], common, n[1]));
    _mm256_store_pd(sum[2], SumAvx<C>(a2, w[2], p[2], common, n[2]));
    _mm256_store_pd(sum[3], SumAvx<C>(a3, w[3], p[3], common, n[3]));
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < C; ++c) d[k * C + c] = Clamp(sum[k][c]);
    d += 4 * C;
  }
  for (; x < dstWidth; ++x) {
    const double* p = row + static_cast<size_t>(table.left[x]) * C;
    _mm256_store_pd(sum[0], SumAvx<C>(_mm256_setzero_pd(), table.Of(x), p, 0, table.count[x]));
    for (int c = 0; c < C; ++c) d[c] = Clamp(sum[0][c]);
    d += C;
  }
}

bool HasAvx() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}

// One row across; row is scratch of srcWidth * C + 4 doubles.
template <int C>
void AcrossRow(const uint8_t* src, uint8_t* dst, unsigned srcWidth, unsigned dstWidth, const Weights& table,
               double* row) {
  const size_t count = static_cast<size_t>(srcWidth) * C;
  std::fill(row + count, row + count + 4, 0.0);
  ToDoubles(src, count, row);
  if (C > 1 && HasAvx()) {
    HorizontalRowAvx<C>(row, dst, dstWidth, table);
  } else {
    HorizontalRow<C>(row, dst, dstWidth, table);
  }
}

void AcrossRowOf(int channels, const uint8_t* src, uint8_t* dst, unsigned srcWidth, unsigned dstWidth,
                 const Weights& table, double* row) {
  switch (channels) {
    case 1:
      AcrossRow<1>(src, dst, srcWidth, dstWidth, table, row);
      break;
    case 3:
      AcrossRow<3>(src, dst, srcWidth, dstWidth, table, row);
      break;
    default:
      AcrossRow<4>(src, dst, srcWidth, dstWidth, table, row);
      break;
  }
}

// Vertical pass over destination rows [from, to): every byte of a row is
// one sum, so the row is built source row by source row, each byte's sum
// still in source order.
void VerticalRows(const Plane& src, const Plane& dst, size_t rowBytes, const Weights& table, unsigned from, unsigned to,
                  double* sums) {
  for (unsigned y = from; y < to; ++y) {
    const double* w = table.Of(y);
    const unsigned n = table.count[y];
    std::fill(sums, sums + rowBytes, 0.0);
    for (unsigned i = 0; i < n; ++i) {
      const double weight = w[i];
      const uint8_t* s = src.Row(table.left[y] + i);
      for (size_t b = 0; b < rowBytes; ++b) sums[b] += weight * static_cast<double>(s[b]);
    }
    uint8_t* d = dst.Row(y);
    for (size_t b = 0; b < rowBytes; ++b) d[b] = Clamp(sums[b]);
  }
}

__attribute__((target("avx"))) void VerticalRowsAvx(const Plane& src, const Plane& dst, size_t rowBytes,
                                                    const Weights& table, unsigned from, unsigned to, double* sums) {
  for (unsigned y = from; y < to; ++y) {
    const double* w = table.Of(y);
    const unsigned n = table.count[y];
    std::fill(sums, sums + rowBytes, 0.0);
    for (unsigned i = 0; i < n; ++i) {
      const __m256d weight = _mm256_set1_pd(w[i]);
      const uint8_t* s = src.Row(table.left[y] + i);
      size_t b = 0;
      for (; b + 4 <= rowBytes; b += 4) {
        int32_t four;
        std::memcpy(&four, s + b, 4);
        const __m128i bytes = _mm_cvtsi32_si128(four);
        const __m128i ints = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
        const __m256d values = _mm256_cvtepi32_pd(ints);
        _mm256_storeu_pd(sums + b, _mm256_add_pd(_mm256_loadu_pd(sums + b), _mm256_mul_pd(weight, values)));
      }
      for (; b < rowBytes; ++b) sums[b] += w[i] * static_cast<double>(s[b]);
    }
    uint8_t* d = dst.Row(y);
    for (size_t b = 0; b < rowBytes; ++b) d[b] = Clamp(sums[b]);
  }
}

struct Pass {
  bool horizontal;
  int channels;
  Plane src, dst;
  unsigned srcWidth, dstWidth;  // pixels, horizontal pass
  size_t rowBytes;              // vertical pass
  const Weights* table;
  unsigned rows;  // destination rows to make
};

struct Slice {
  const Pass* pass;
  unsigned from, to;
  bool ok;
};

void RunSlice(Slice* slice) {
  const Pass& p = *slice->pass;
  const size_t scratch = p.horizontal ? static_cast<size_t>(p.srcWidth) * p.channels + 4 : p.rowBytes;
  std::unique_ptr<double[]> buffer(new (std::nothrow) double[scratch]);
  if (buffer == nullptr) return;
  if (p.horizontal) {
    for (unsigned y = slice->from; y < slice->to; ++y)
      AcrossRowOf(p.channels, p.src.Row(y), p.dst.Row(y), p.srcWidth, p.dstWidth, *p.table, buffer.get());
  } else if (HasAvx()) {
    VerticalRowsAvx(p.src, p.dst, p.rowBytes, *p.table, slice->from, slice->to, buffer.get());
  } else {
    VerticalRows(p.src, p.dst, p.rowBytes, *p.table, slice->from, slice->to, buffer.get());
  }
  slice->ok = true;
}

void* SliceThread(void* arg) {
  RunSlice(static_cast<Slice*>(arg));
  return nullptr;
}

// Splits a pass into row bands, one per thread; a thread that cannot start
// leaves its band to the calling thread.
bool RunPass(const Pass& pass, unsigned threads) {
  threads = std::max(1u, std::min(threads, pass.rows));
  std::vector<Slice> slices(threads);
  std::vector<pthread_t> ids(threads);
  std::vector<bool> started(threads, false);
  for (unsigned t = 0; t < threads; ++t) {
    slices[t] = {&pass, static_cast<unsigned>(uint64_t{pass.rows} * t / threads),
                 static_cast<unsigned>(uint64_t{pass.rows} * (t + 1) / threads), false};
    if (t > 0) started[t] = StartThread(ids[t], SliceThread, &slices[t]);
  }
  for (unsigned t = 0; t < threads; ++t)
    if (!started[t]) RunSlice(&slices[t]);
  bool ok = true;
  for (unsigned t = 0; t < threads; ++t) {
    if (started[t]) pthread_join(ids[t], nullptr);
    ok = ok && slices[t].ok;
  }
  return ok;
}

// An 8-bit bitmap FreeImage treats as plain grey: palette entry i is grey
// level i, and nothing is transparent.
bool PlainGrey(FIBITMAP* dib) {
  if (FreeImage_IsTransparent(dib)) return false;
  const RGBQUAD* palette = FreeImage_GetPalette(dib);
  if (palette == nullptr) return false;
  for (int i = 0; i < 256; ++i)
    if (palette[i].rgbRed != i || palette[i].rgbGreen != i || palette[i].rgbBlue != i) return false;
  return true;
}

std::atomic<unsigned> gThreadBudget{0};

unsigned DefaultThreads() {
  const unsigned budget = gThreadBudget.load();
  return budget != 0 ? budget : static_cast<unsigned>(std::min(AvailableCores(), 16));
}

}  // namespace

void SetImageThreadBudget(unsigned threads) { gThreadBudget.store(threads); }
unsigned ImageThreadBudget() { return DefaultThreads(); }

FIBITMAP* RescaleExact(FIBITMAP* src, int width, int height, FREE_IMAGE_FILTER filter, unsigned threads) {
  if (src == nullptr || !FreeImage_HasPixels(src) || FreeImage_GetImageType(src) != FIT_BITMAP) return nullptr;
  const unsigned bpp = FreeImage_GetBPP(src);
  if (bpp != 24 && bpp != 32 && !(bpp == 8 && PlainGrey(src))) return nullptr;
  const unsigned srcW = FreeImage_GetWidth(src), srcH = FreeImage_GetHeight(src);
  if (width <= 0 || height <= 0 || srcW == 0 || srcH == 0) return nullptr;
  const unsigned dstW = static_cast<unsigned>(width), dstH = static_cast<unsigned>(height);
  if (dstW == srcW && dstH == srcH) return nullptr;
  Filter f{};
  if (!FilterOf(filter, &f)) return nullptr;
  const int channels = static_cast<int>(bpp / 8);
  if (threads == 0) threads = DefaultThreads();

  FIBITMAP* dst = FreeImage_AllocateT(FIT_BITMAP, width, height, static_cast<int>(bpp), 0, 0, 0);
  if (dst == nullptr) return nullptr;
  const Plane source{FreeImage_GetBits(src), FreeImage_GetPitch(src)};
  const Plane target{FreeImage_GetBits(dst), FreeImage_GetPitch(dst)};
  Weights across, down;
  const bool needAcross = dstW != srcW, needDown = dstH != srcH;
  bool ok = (!needAcross || MakeWeights(f, dstW, srcW, &across)) && (!needDown || MakeWeights(f, dstH, srcH, &down));

  // FreeImage's order: across first when the width shrinks or stays, else
  // down first; between the passes, bytes rounded as in a bitmap.
  const bool acrossFirst = dstW <= srcW;
  std::unique_ptr<uint8_t[]> between;
  Plane middle = target;
  if (ok && needAcross && needDown) {
    const unsigned midW = acrossFirst ? dstW : srcW, midH = acrossFirst ? srcH : dstH;
    middle.pitch = (static_cast<size_t>(midW) * bpp + 31) / 32 * 4;
    between.reset(new (std::nothrow) uint8_t[middle.pitch * midH]);
    middle.bits = between.get();
    ok = middle.bits != nullptr;
  }
  Pass acrossPass{};
  acrossPass.horizontal = true;
  acrossPass.channels = channels;
  acrossPass.src = source;
  acrossPass.dst = needDown && acrossFirst ? middle : target;
  acrossPass.srcWidth = srcW;
  acrossPass.dstWidth = dstW;
  acrossPass.table = &across;
  acrossPass.rows = acrossFirst ? srcH : dstH;
  Pass downPass{};
  downPass.channels = channels;
  downPass.src = acrossFirst && needAcross ? middle : source;
  downPass.dst = !acrossFirst && needAcross ? middle : target;
  downPass.rowBytes = static_cast<size_t>(acrossFirst ? dstW : srcW) * channels;
  downPass.table = &down;
  downPass.rows = dstH;
  if (ok && acrossFirst) {
    if (needAcross) ok = RunPass(acrossPass, threads);
    if (ok && needDown) ok = RunPass(downPass, threads);
  } else if (ok) {
    if (needDown) ok = RunPass(downPass, threads);
    Pass second = acrossPass;
    if (needDown) second.src = middle;
    if (ok && needAcross) ok = RunPass(second, threads);
  }
  if (!ok) {
    FreeImage_Unload(dst);
    return nullptr;
  }
  FreeImage_CloneMetadata(dst, src);
  return dst;
}

struct RowStreamRescaler::State {
  unsigned srcW, srcH, dstW, dstH, bpp;
  int channels;
  Weights across, down;
  FIBITMAP* dst = nullptr;
  std::unique_ptr<uint8_t[]> between;
  Plane middle{};
  std::unique_ptr<uint8_t[]> bands[2];
  std::vector<uint8_t*> rows[2];
  std::unique_ptr<double[]> scratch;
  int filling = 0;
  // The band the helper works on: -1 none.
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  int pending = -1;
  unsigned pendingFirst = 0, pendingCount = 0;
  bool stop = false, helper = false;
  pthread_t thread{};
  // With a sink: the next row of the result to give (in memory order,
  // counting down; -1 when all went), the lowest filtered source row, and
  // a row for the sums and one for the result.
  RowSink* sink = nullptr;
  long nextOut = -1;
  unsigned lowest = 0;
  std::atomic<bool> sinkFailed{false};
  std::unique_ptr<double[]> sums;
  std::unique_ptr<uint8_t[]> out;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (dst != nullptr) FreeImage_Unload(dst);
  }

  void Across(int band, unsigned first, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      const unsigned y = srcH - 1 - (first + i);
      AcrossRowOf(channels, rows[band][i], middle.Row(y), srcW, dstW, across, scratch.get());
      if (sink != nullptr) Give(y);
    }
  }

  // Gives every row of the result whose source rows are all filtered, now
  // that row y is. Rows fill from the top (the highest in memory order)
  // down, and each result row reads a window from its first source row up.
  void Give(unsigned y) {
    lowest = y;
    const size_t rowBytes = static_cast<size_t>(dstW) * channels;
    if (dstH == srcH) {
      if (!sinkFailed.load() && !sink->Row(middle.Row(y))) sinkFailed.store(true);
      --nextOut;
      return;
    }
    const Plane result{out.get(), 0};
    while (nextOut >= 0 && down.left[static_cast<size_t>(nextOut)] >= lowest) {
      const auto row = static_cast<unsigned>(nextOut);
      if (HasAvx()) {
        VerticalRowsAvx(middle, result, rowBytes, down, row, row + 1, sums.get());
      } else {
        VerticalRows(middle, result, rowBytes, down, row, row + 1, sums.get());
      }
      if (!sinkFailed.load() && !sink->Row(out.get())) sinkFailed.store(true);
      --nextOut;
    }
  }
};

namespace {

void* StreamHelper(void* arg) {
  auto* st = static_cast<RowStreamRescaler::State*>(arg);
  pthread_mutex_lock(&st->lock);
  for (;;) {
    while (st->pending < 0 && !st->stop) pthread_cond_wait(&st->changed, &st->lock);
    if (st->pending < 0) break;
    const int band = st->pending;
    const unsigned first = st->pendingFirst, count = st->pendingCount;
    pthread_mutex_unlock(&st->lock);
    st->Across(band, first, count);
    pthread_mutex_lock(&st->lock);
    st->pending = -1;
    pthread_cond_broadcast(&st->changed);
  }
  pthread_mutex_unlock(&st->lock);
  return nullptr;
}

}  // namespace

RowStreamRescaler* RowStreamRescaler::Create(unsigned srcWidth, unsigned srcHeight, unsigned bpp, unsigned dstWidth,
                                             unsigned dstHeight, FREE_IMAGE_FILTER filter, RowSink* sink) {
  if ((bpp != 8 && bpp != 24) || dstWidth == 0 || dstHeight == 0 || dstWidth >= srcWidth) return nullptr;
  Filter f{};
  if (!FilterOf(filter, &f)) return nullptr;
  std::unique_ptr<State> st(new (std::nothrow) State);
  if (st == nullptr) return nullptr;
  st->srcW = srcWidth;
  st->srcH = srcHeight;
  st->dstW = dstWidth;
  st->dstH = dstHeight;
  st->bpp = bpp;
  st->channels = static_cast<int>(bpp / 8);
  if (!MakeWeights(f, dstWidth, srcWidth, &st->across)) return nullptr;
  if (dstHeight != srcHeight && !MakeWeights(f, dstHeight, srcHeight, &st->down)) return nullptr;
  const size_t dstRowBytes = static_cast<size_t>(dstWidth) * st->channels;
  if (sink != nullptr) {
    // A window of filtered rows: each result row reads at most
    // down.window source rows, all below the next one to fill.
    st->sink = sink;
    st->nextOut = static_cast<long>(dstHeight) - 1;
    st->lowest = srcHeight;
    st->middle.pitch = dstRowBytes;
    st->middle.ring = dstHeight == srcHeight ? 1 : st->down.window + 1;
    st->between.reset(new (std::nothrow) uint8_t[st->middle.pitch * st->middle.ring]);
    st->middle.bits = st->between.get();
    st->sums.reset(new (std::nothrow) double[dstRowBytes]);
    st->out.reset(new (std::nothrow) uint8_t[dstRowBytes]);
    if (st->sums == nullptr || st->out == nullptr) return nullptr;
  } else {
    st->dst = FreeImage_AllocateT(FIT_BITMAP, static_cast<int>(dstWidth), static_cast<int>(dstHeight),
                                  static_cast<int>(bpp), 0, 0, 0);
    if (st->dst == nullptr) return nullptr;
  }
  if (sink != nullptr) {
  } else if (dstHeight == srcHeight) {
    st->middle = {FreeImage_GetBits(st->dst), FreeImage_GetPitch(st->dst)};
  } else {
    st->middle.pitch = (static_cast<size_t>(dstWidth) * bpp + 31) / 32 * 4;
    st->between.reset(new (std::nothrow) uint8_t[st->middle.pitch * srcHeight]);
    st->middle.bits = st->between.get();
  }
  const size_t rowBytes = static_cast<size_t>(srcWidth) * st->channels;
  st->scratch.reset(new (std::nothrow) double[rowBytes + 4]);
  for (int b = 0; b < 2; ++b) {
    st->bands[b].reset(new (std::nothrow) uint8_t[rowBytes * kBand]);
    if (st->bands[b] == nullptr) break;
    st->rows[b].resize(kBand);
    for (unsigned i = 0; i < kBand; ++i) st->rows[b][i] = st->bands[b].get() + rowBytes * i;
  }
  if (st->middle.bits == nullptr || st->scratch == nullptr || st->bands[0] == nullptr || st->bands[1] == nullptr)
    return nullptr;
  // The object first: once the helper runs on the state, nothing may fail
  // and free it.
  auto* rescaler = new (std::nothrow) RowStreamRescaler(st.get());
  if (rescaler == nullptr) return nullptr;
  // Without a helper thread every band is filtered when it is handed over;
  // a budget of one thread (the decoding one) starts none.
  st->helper = DefaultThreads() > 1 && StartThread(st->thread, StreamHelper, st.get());
  st.release();  // the rescaler's now
  return rescaler;
}

RowStreamRescaler::~RowStreamRescaler() {
  if (state_->helper) {
    pthread_mutex_lock(&state_->lock);
    state_->stop = true;
    pthread_cond_broadcast(&state_->changed);
    pthread_mutex_unlock(&state_->lock);
    pthread_join(state_->thread, nullptr);
  }
  delete state_;
}

uint8_t* const* RowStreamRescaler::NextBand() { return state_->rows[state_->filling].data(); }

void RowStreamRescaler::BandFilled(unsigned first, unsigned count) {
  State& st = *state_;
  if (!st.helper) {
    st.Across(st.filling, first, count);
    return;
  }
  pthread_mutex_lock(&st.lock);
  while (st.pending >= 0) pthread_cond_wait(&st.changed, &st.lock);
  st.pending = st.filling;
  st.pendingFirst = first;
  st.pendingCount = count;
  pthread_cond_broadcast(&st.changed);
  pthread_mutex_unlock(&st.lock);
  st.filling ^= 1;
}

namespace {

void WaitForHelper(RowStreamRescaler::State& st) {
  if (!st.helper) return;
  pthread_mutex_lock(&st.lock);
  while (st.pending >= 0) pthread_cond_wait(&st.changed, &st.lock);
  pthread_mutex_unlock(&st.lock);
}

}  // namespace

bool RowStreamRescaler::SinkFailed() const { return state_->sinkFailed.load(); }

bool RowStreamRescaler::Drain() {
  State& st = *state_;
  WaitForHelper(st);
  return st.sink != nullptr && !st.sinkFailed.load() && st.nextOut < 0;
}

FIBITMAP* RowStreamRescaler::Finish() {
  State& st = *state_;
  WaitForHelper(st);
  if (st.dst == nullptr) return nullptr;
  if (st.dstH != st.srcH) {
    Pass down{};
    down.channels = st.channels;
    down.src = st.middle;
    down.dst = {FreeImage_GetBits(st.dst), FreeImage_GetPitch(st.dst)};
    down.rowBytes = static_cast<size_t>(st.dstW) * st.channels;
    down.table = &st.down;
    down.rows = st.dstH;
    if (!RunPass(down, DefaultThreads())) return nullptr;
  }
  FIBITMAP* result = st.dst;
  st.dst = nullptr;
  return result;
}

}  // namespace tarnwick
