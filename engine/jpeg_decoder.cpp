#include "engine/jpeg_decoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "engine/load_scratch.h"

namespace tarnwick {
namespace {

struct ErrorState {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// FreeImage's reader lets the codec go on past an unknown marker (read as
// a marker without parameters); every other error ends the decode.
void OnError(j_common_ptr cinfo) {
  auto* state = reinterpret_cast<ErrorState*>(cinfo->err);
  if (state->pub.msg_code == JERR_UNKNOWN_MARKER) return;
  longjmp(state->jump, 1);
}

void OnMessage(j_common_ptr) {}

// The file in blocks of kBlock bytes; past its end, an end marker as often
// as the codec asks (with the codec's warning), as FreeImage's source does.
// An empty file is an error. Once the decode is under way, the pages of
// the blocks the codec has read are given back, so that the input and the
// whole bitmap are never resident at once. (The codec never reads back:
// when it asks for more, it is done with what it had.)
constexpr size_t kBlock = size_t{1} << 20;

struct Source {
  jpeg_source_mgr pub;
  const JOCTET* data;
  size_t size, next;
  bool releaseInput, dropBehind;
};

const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (src->next < src->size) {
    if (src->dropBehind) {
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      const uintptr_t from = (reinterpret_cast<uintptr_t>(src->data) + page - 1) / page * page;
      const uintptr_t to = reinterpret_cast<uintptr_t>(src->data + src->next) / page * page;
      if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
    src->pub.next_input_byte = src->data + src->next;
    src->pub.bytes_in_buffer = std::min(kBlock, src->size - src->next);
    src->next += src->pub.bytes_in_buffer;
    return TRUE;
  }
  if (src->size == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  WARNMS(cinfo, JWRN_JPEG_EOF);
  src->pub.next_input_byte = kEndMarker;
  src->pub.bytes_in_buffer = sizeof kEndMarker;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  while (count > static_cast<long>(cinfo->src->bytes_in_buffer)) {
    count -= static_cast<long>(cinfo->src->bytes_in_buffer);
    FillInput(cinfo);
  }
  cinfo->src->next_input_byte += count;
  cinfo->src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Stops a file with more scans than allowed while the codec absorbs them.
struct ScanGuard {
  jpeg_progress_mgr pub;
  int maxScans;
};

void CheckScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* guard = reinterpret_cast<ScanGuard*>(cinfo->progress);
  if (d->input_scan_number > guard->maxScans) ERREXIT(cinfo, JERR_NOTIMPL);
}

bool Covered(const jpeg_decompress_struct& cinfo) {
  if (cinfo.data_precision != 8) return false;
  return (cinfo.jpeg_color_space == JCS_YCbCr && cinfo.num_components == 3) ||
         (cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1);
}

FIBITMAP* Allocate(unsigned width, unsigned height, unsigned bpp, LoadScratch* scratch) {
  if (scratch == nullptr)
    return FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), static_cast<int>(bpp),
                              FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  // FreeImage's own row length: whole 32-bit words.
  const size_t pitch = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
  uint8_t* bits = scratch->PixelBuffer(pitch * height);
  if (bits == nullptr) return nullptr;
  return FreeImage_ConvertFromRawBitsEx(FALSE, bits, FIT_BITMAP, static_cast<int>(width), static_cast<int>(height),
                                        static_cast<int>(pitch), bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                        FI_RGBA_BLUE_MASK, FALSE);
}

void SetResolution(FIBITMAP* dib, const jpeg_decompress_struct& cinfo) {
  // The resolution, converted as FreeImage's reader converts it.
  if (cinfo.density_unit == 1) {
    FreeImage_SetDotsPerMeterX(dib, static_cast<unsigned>(static_cast<float>(cinfo.X_density) / 0.0254 + 0.5));
    FreeImage_SetDotsPerMeterY(dib, static_cast<unsigned>(static_cast<float>(cinfo.Y_density) / 0.0254 + 0.5));
  } else if (cinfo.density_unit == 2) {
    FreeImage_SetDotsPerMeterX(dib, static_cast<unsigned>(cinfo.X_density * 100));
    FreeImage_SetDotsPerMeterY(dib, static_cast<unsigned>(cinfo.Y_density * 100));
  }
}

// The rows through a rescaler, band by band.
void DecodeThroughRescaler(jpeg_decompress_struct* cinfo, RowStreamRescaler* rescaler) {
  const unsigned height = cinfo->output_height;
  while (cinfo->output_scanline < height) {
    const unsigned first = cinfo->output_scanline;
    const unsigned count = std::min(rescaler->BandRows(), height - first);
    uint8_t* const* rows = rescaler->NextBand();
    unsigned got = 0;
    while (got < count) got += jpeg_read_scanlines(cinfo, const_cast<JSAMPARRAY>(rows + got), count - got);
    rescaler->BandFilled(first, count);
  }
}

// The decode proper; kept free of objects with destructors, as the codec
// leaves it by longjmp on an error.
DirectDecode Decode(jpeg_decompress_struct* cinfo, ErrorState* err, Source* src, ScanGuard* guard, LoadScratch* scratch,
                    ResizeRequest* resize, FIBITMAP** out) {
  FIBITMAP* volatile dib = nullptr;
  RowStreamRescaler* volatile rescaler = nullptr;
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(cinfo);
    if (dib != nullptr) FreeImage_Unload(dib);
    delete rescaler;
    return DirectDecode::kFailed;
  }
  jpeg_create_decompress(cinfo);
  cinfo->src = &src->pub;
  cinfo->progress = &guard->pub;
  jpeg_read_header(cinfo, TRUE);
  if (!Covered(*cinfo)) {
    jpeg_destroy_decompress(cinfo);
    return DirectDecode::kNotCovered;
  }
  // JPEG_ACCURATE keeps the codec's defaults: the slow integer transform
  // and fancy upsampling.
  if (cinfo->num_components == 3) cinfo->out_color_space = JCS_EXT_BGR;
  src->dropBehind = src->releaseInput;
  jpeg_start_decompress(cinfo);
  const unsigned width = cinfo->output_width, height = cinfo->output_height;
  const unsigned bpp = 8 * static_cast<unsigned>(cinfo->output_components);
  unsigned newWidth = 0, newHeight = 0;
  FREE_IMAGE_FILTER filter = FILTER_BOX;
  if (resize != nullptr && resize->plan(resize->context, width, height, &newWidth, &newHeight, &filter))
    rescaler = RowStreamRescaler::Create(width, height, bpp, newWidth, newHeight, filter);
  if (rescaler != nullptr) {
    DecodeThroughRescaler(cinfo, rescaler);
    jpeg_finish_decompress(cinfo);
    dib = rescaler->Finish();
    delete rescaler;
    rescaler = nullptr;
    jpeg_destroy_decompress(cinfo);
    if (dib == nullptr) return DirectDecode::kFailed;
    SetResolution(dib, *cinfo);
    resize->done = true;
    *out = dib;
    return DirectDecode::kDone;
  }
  dib = Allocate(width, height, bpp, scratch);
  if (dib == nullptr) {
    jpeg_destroy_decompress(cinfo);
    return DirectDecode::kFailed;
  }
  if (cinfo->output_components == 1) {
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i) {
      palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
      palette[i].rgbReserved = 0;
    }
  }
  SetResolution(dib, *cinfo);
  constexpr unsigned kRowsAtOnce = 16;
  JSAMPROW rows[kRowsAtOnce];
  while (cinfo->output_scanline < height) {
    const unsigned first = cinfo->output_scanline;
    const unsigned count = std::min(kRowsAtOnce, height - first);
    for (unsigned i = 0; i < count; ++i) rows[i] = FreeImage_GetScanLine(dib, static_cast<int>(height - 1 - first - i));
    jpeg_read_scanlines(cinfo, rows, count);
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  *out = dib;
  return DirectDecode::kDone;
}

}  // namespace

DirectDecode DecodeJpegDirect(const uint8_t* data, size_t size, bool releaseInput, LoadScratch* scratch, int maxScans,
                              ResizeRequest* resize, FIBITMAP** dib) {
  *dib = nullptr;
  jpeg_decompress_struct cinfo{};
  ErrorState err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.output_message = OnMessage;
  Source src{};
  src.pub.init_source = InitSource;
  src.pub.fill_input_buffer = FillInput;
  src.pub.skip_input_data = SkipInput;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = TermSource;
  src.data = data;
  src.size = size;
  src.releaseInput = releaseInput;
  ScanGuard guard{};
  guard.pub.progress_monitor = CheckScans;
  guard.maxScans = maxScans;
  return Decode(&cinfo, &err, &src, &guard, scratch, resize, dib);
}

}  // namespace tarnwick
