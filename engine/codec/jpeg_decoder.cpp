#include "engine/codec/jpeg_decoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "engine/codec/decode_warnings.h"
#include "engine/codec/load_scratch.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

struct ErrorState {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool outOfMemory;
};

// FreeImage's reader lets the codec go on past an unknown marker (read as
// a marker without parameters); every other error ends the decode.
void OnError(j_common_ptr cinfo) {
  auto* state = reinterpret_cast<ErrorState*>(cinfo->err);
  if (state->pub.msg_code == JERR_UNKNOWN_MARKER) return;
  if (state->pub.msg_code == JERR_OUT_OF_MEMORY) state->outOfMemory = true;
  longjmp(state->jump, 1);
}

void OnMessage(j_common_ptr) {}

// A warning (level -1: data cut short or corrupt, completed with grey) is
// noted for the caller; trace messages are of no interest.
void OnEmit(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ++cinfo->err->num_warnings;
  NoteDecodeWarning();
}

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
  // A file read block by block into block (fd >= 0), instead of data.
  int fd = -1;
  JOCTET* block = nullptr;
  bool readAny = false;
};

const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

// The next block of a file; 0 at its end or on a read error, which the
// codec then meets as the end of its data.
size_t ReadBlock(Source* src) {
  const long n = ReadSome(src->fd, src->block, kBlock);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (src->fd >= 0) {
    const size_t got = ReadBlock(src);
    if (got > 0) {
      src->readAny = true;
      src->pub.next_input_byte = src->block;
      src->pub.bytes_in_buffer = got;
      return TRUE;
    }
    if (!src->readAny) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEndMarker;
    src->pub.bytes_in_buffer = sizeof kEndMarker;
    return TRUE;
  }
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

// The resolution, converted as FreeImage's reader converts it.
void SetResolutionOf(FIBITMAP* dib, const jpeg_decompress_struct& cinfo) {
  if (cinfo.density_unit == 1) {
    FreeImage_SetDotsPerMeterX(dib, static_cast<unsigned>(static_cast<float>(cinfo.X_density) / 0.0254 + 0.5));
    FreeImage_SetDotsPerMeterY(dib, static_cast<unsigned>(static_cast<float>(cinfo.Y_density) / 0.0254 + 0.5));
  } else if (cinfo.density_unit == 2) {
    FreeImage_SetDotsPerMeterX(dib, static_cast<unsigned>(cinfo.X_density * 100));
    FreeImage_SetDotsPerMeterY(dib, static_cast<unsigned>(cinfo.Y_density * 100));
  }
}

// The rows to a consumer, band by band.
bool DecodeInto(JpegRowReader& reader, RowConsumer* rows) {
  const unsigned height = reader.Height();
  for (unsigned first = 0; first < height;) {
    const unsigned count = std::min(rows->BandRows(), height - first);
    if (!reader.ReadRows(rows->NextBand(), count)) return false;
    rows->BandFilled(first, count);
    first += count;
  }
  return true;
}

}  // namespace

// Every call into the codec is made under its own jump point: the codec
// leaves by longjmp on an error, and only these frames (free of objects
// with destructors) lie between.
struct JpegRowReader::State {
  jpeg_decompress_struct cinfo{};
  ErrorState err{};
  Source src{};
  ScanGuard guard{};
  std::unique_ptr<JOCTET[]> block;
  bool created = false, failed = false;
};

JpegRowReader::JpegRowReader() : state_(new State) {
  State& st = *state_;
  st.cinfo.err = jpeg_std_error(&st.err.pub);
  st.err.pub.error_exit = OnError;
  st.err.pub.output_message = OnMessage;
  st.err.pub.emit_message = OnEmit;
  st.src.pub.init_source = InitSource;
  st.src.pub.fill_input_buffer = FillInput;
  st.src.pub.skip_input_data = SkipInput;
  st.src.pub.resync_to_restart = jpeg_resync_to_restart;
  st.src.pub.term_source = TermSource;
  st.guard.pub.progress_monitor = CheckScans;
}

JpegRowReader::~JpegRowReader() {
  if (state_->created) jpeg_destroy_decompress(&state_->cinfo);
  delete state_;
}

namespace {

DirectDecode OpenWith(JpegRowReader::State& st, int maxScans, bool accurate) {
  st.guard.maxScans = maxScans;
  if (setjmp(st.err.jump)) {
    st.failed = true;
    return st.err.outOfMemory ? DirectDecode::kOutOfMemory : DirectDecode::kFailed;
  }
  jpeg_create_decompress(&st.cinfo);
  st.created = true;
  st.cinfo.src = &st.src.pub;
  st.cinfo.progress = &st.guard.pub;
  jpeg_read_header(&st.cinfo, TRUE);
  if (!Covered(st.cinfo)) return DirectDecode::kNotCovered;
  // JPEG_ACCURATE keeps the codec's defaults: the slow integer transform
  // and fancy upsampling.
  if (st.cinfo.num_components == 3) st.cinfo.out_color_space = JCS_EXT_BGR;
  if (!accurate) {
    st.cinfo.dct_method = JDCT_IFAST;
    st.cinfo.do_fancy_upsampling = FALSE;
  }
  return DirectDecode::kDone;
}

}  // namespace

DirectDecode JpegRowReader::OpenMemory(const uint8_t* data, size_t size, bool releaseInput, int maxScans,
                                       bool accurate) {
  state_->src.data = data;
  state_->src.size = size;
  state_->src.releaseInput = releaseInput;
  return OpenWith(*state_, maxScans, accurate);
}

DirectDecode JpegRowReader::OpenFile(int fd, int maxScans) {
  state_->block.reset(new (std::nothrow) JOCTET[kBlock]);
  if (state_->block == nullptr) return DirectDecode::kFailed;
  state_->src.fd = fd;
  state_->src.block = state_->block.get();
  return OpenWith(*state_, maxScans, true);
}

unsigned JpegRowReader::Width() const { return state_->cinfo.image_width; }
unsigned JpegRowReader::Height() const { return state_->cinfo.image_height; }
unsigned JpegRowReader::Components() const { return static_cast<unsigned>(state_->cinfo.num_components); }
bool JpegRowReader::OutOfMemory() const { return state_->err.outOfMemory; }
bool JpegRowReader::MultiScan() const { return jpeg_has_multiple_scans(&state_->cinfo) != 0; }
void JpegRowReader::SetResolution(FIBITMAP* dib) const { SetResolutionOf(dib, state_->cinfo); }

bool JpegRowReader::Start() {
  State& st = *state_;
  if (st.failed) return false;
  if (setjmp(st.err.jump)) {
    st.failed = true;
    return false;
  }
  st.src.dropBehind = st.src.releaseInput;
  jpeg_start_decompress(&st.cinfo);
  return true;
}

bool JpegRowReader::ReadRows(uint8_t* const* rows, unsigned count) {
  State& st = *state_;
  if (st.failed || count > st.cinfo.output_height - st.cinfo.output_scanline) return false;
  if (setjmp(st.err.jump)) {
    st.failed = true;
    return false;
  }
  unsigned got = 0;
  while (got < count) got += jpeg_read_scanlines(&st.cinfo, const_cast<JSAMPARRAY>(rows + got), count - got);
  return true;
}

bool JpegRowReader::Finish() {
  State& st = *state_;
  if (st.failed) return false;
  if (setjmp(st.err.jump)) {
    st.failed = true;
    return false;
  }
  jpeg_finish_decompress(&st.cinfo);
  return true;
}

DirectDecode DecodeJpegDirect(const uint8_t* data, size_t size, bool releaseInput, LoadScratch* scratch, int maxScans,
                              RowConsumer* consumer, FIBITMAP** dib) {
  *dib = nullptr;
  JpegRowReader reader;
  const DirectDecode opened = reader.OpenMemory(data, size, releaseInput, maxScans);
  if (opened != DirectDecode::kDone) return opened;
  const auto failed = [&] { return reader.OutOfMemory() ? DirectDecode::kOutOfMemory : DirectDecode::kFailed; };
  if (!reader.Start()) return failed();
  const unsigned width = reader.Width(), height = reader.Height();
  const unsigned bpp = 8 * reader.Components();
  if (consumer != nullptr && consumer->Accept(width, height, bpp)) {
    if (!DecodeInto(reader, consumer) || !reader.Finish()) return failed();
    FIBITMAP* made = consumer->Finish();
    if (made == nullptr) return DirectDecode::kOutOfMemory;
    reader.SetResolution(made);
    consumer->taken = true;
    *dib = made;
    return DirectDecode::kDone;
  }
  FIBITMAP* out = Allocate(width, height, bpp, scratch);
  if (out == nullptr) return DirectDecode::kOutOfMemory;
  if (bpp == 8) {
    RGBQUAD* palette = FreeImage_GetPalette(out);
    for (int i = 0; i < 256; ++i) {
      palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
      palette[i].rgbReserved = 0;
    }
  }
  reader.SetResolution(out);
  constexpr unsigned kRowsAtOnce = 16;
  uint8_t* rows[kRowsAtOnce];
  for (unsigned first = 0; first < height;) {
    const unsigned count = std::min(kRowsAtOnce, height - first);
    for (unsigned i = 0; i < count; ++i) rows[i] = FreeImage_GetScanLine(out, static_cast<int>(height - 1 - first - i));
    if (!reader.ReadRows(rows, count)) {
      FreeImage_Unload(out);
      return failed();
    }
    first += count;
  }
  if (!reader.Finish()) {
    FreeImage_Unload(out);
    return failed();
  }
  *dib = out;
  return DirectDecode::kDone;
}

}  // namespace tarnwick
