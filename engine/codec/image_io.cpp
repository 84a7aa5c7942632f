#include "engine/codec/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/codec/decode_warnings.h"
#include "engine/codec/jpeg_decoder.h"
#include "engine/codec/load_scratch.h"
#include "engine/codec/memory_budget.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

std::atomic<bool> gFreeImageOnly{false};
std::atomic<uint64_t> gDirectDecodes{0}, gRescaledWhileDecoding{0}, gExactRescales{0};

// No JPEG_EXIFROTATE: the orientation is read and applied here.
constexpr int kLoadFlags = JPEG_ACCURATE;
// Thumbnails are read with FreeImage's default flags, as its reader reads
// them. A Targa file holds one of at most 255 by 255 pixels; a larger one
// is never written, so it is not decoded either.
constexpr int kThumbnailFlags = 0;

// FreeImage's reader would read Exif segments itself (and crash on
// malformed ones) and decode JFIF thumbnails itself (in its order, not
// ours), so both are hidden from it by changing the first byte of their
// signature: only in the segments the marker walk found where the reader
// looks (InspectJpeg), never bytes inside other segments, where the same
// pattern may be image data such as a quantization table.
void HideMetadata(uint8_t* data, const JpegFacts& facts) {
  for (const size_t at : facts.signatures) data[at] = 'x';
}

// FreeImage's handle I/O over bytes in memory, a block per call rather than
// a byte per call as its memory streams do.
struct MemoryReader {
  const uint8_t* data;
  size_t size, position;
};

unsigned DLL_CALLCONV MemoryRead(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  auto* r = static_cast<MemoryReader*>(handle);
  if (size == 0) return 0;
  const size_t items = std::min<size_t>(count, (r->size - r->position) / size);
  std::memcpy(buffer, r->data + r->position, items * size);
  r->position += items * size;
  return static_cast<unsigned>(items);
}

unsigned DLL_CALLCONV MemoryWrite(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV MemorySeek(fi_handle handle, long offset, int origin) {
  auto* r = static_cast<MemoryReader*>(handle);
  const long base = origin == SEEK_SET   ? 0
                    : origin == SEEK_CUR ? static_cast<long>(r->position)
                                         : static_cast<long>(r->size);
  if (offset < -base || base + offset > static_cast<long>(r->size)) return -1;
  r->position = static_cast<size_t>(base + offset);
  return 0;
}

long DLL_CALLCONV MemoryTell(fi_handle handle) {
  return static_cast<long>(static_cast<MemoryReader*>(handle)->position);
}

FIBITMAP* LoadWithFreeImage(const uint8_t* data, size_t size, int flags, DirectDecode* outcome = nullptr) {
  FreeImageIO io{};
  io.read_proc = MemoryRead;
  io.write_proc = MemoryWrite;
  io.seek_proc = MemorySeek;
  io.tell_proc = MemoryTell;
  MemoryReader reader{data, size, 0};
  BeginFreeImageLoad();
  FIBITMAP* dib = FreeImage_LoadFromHandle(FIF_JPEG, &io, &reader, flags);
  if (outcome != nullptr)
    *outcome = dib != nullptr           ? DirectDecode::kDone
               : FreeImageOutOfMemory() ? DirectDecode::kOutOfMemory
                                        : DirectDecode::kFailed;
  return dib;
}

// A thumbnail as FreeImage's reader decodes it, from a copy whose metadata
// is hidden; null when it fails, passes a limit or could not be written.
FIBITMAP* DecodeThumbnail(const uint8_t* bytes, size_t size) {
  const JpegFacts facts = InspectJpeg(bytes, size);
  if (facts.refused || facts.width > kMaxThumbnailSide || facts.height > kMaxThumbnailSide) return nullptr;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
  if (copy == nullptr) return nullptr;
  std::memcpy(copy.get(), bytes, size);
  HideMetadata(copy.get(), facts);
  return LoadWithFreeImage(copy.get(), size, kThumbnailFlags);
}

// Turns a decoded bitmap upright by an Exif orientation, as FreeImage's
// JPEG_EXIFROTATE does.
FIBITMAP* Upright(FIBITMAP* dib, int orientation) {
  struct Turn {
    double angle;
    bool flipHorizontal, flipVertical;
  };
  constexpr Turn kTurns[] = {{0, false, false},   {0, false, false},  {0, true, false},
                             {180, false, false}, {0, false, true},   {90, false, true},
                             {-90, false, false}, {-90, false, true}, {90, false, false}};
  if (dib == nullptr || orientation < 1 || orientation > 8) return dib;
  const Turn& turn = kTurns[orientation];
  if (turn.angle != 0) {
    FIBITMAP* turned = FreeImage_Rotate(dib, turn.angle);
    FreeImage_Unload(dib);
    dib = turned;
    if (dib == nullptr) return nullptr;
  }
  if (turn.flipHorizontal) FreeImage_FlipHorizontal(dib);
  if (turn.flipVertical) FreeImage_FlipVertical(dib);
  return dib;
}

// Reads a regular file whole into the scratch's file buffer (a file cut
// short while it is decoded must not fault). Returns the byte count; 0 on
// any failure, with *status saying why.
size_t ReadInput(const std::string& path, LoadScratch& scratch, uint8_t** data, LoadStatus* status) {
  uint8_t* buffer = nullptr;
  bool tooLarge = false;
  const int64_t got = ReadRegularFile(path, UINT64_MAX, FileCut::Refuse, [&](size_t size) -> uint8_t* {
    // Larger than any photo needs, or more than memory grants: unread.
    tooLarge = size > kMaxInputBytes;
    if (!tooLarge) buffer = scratch.FileBuffer(size);
    tooLarge = buffer == nullptr;
    return buffer;
  });
  *data = buffer;
  *status = got > 0    ? LoadStatus::kLoaded
            : got == 0 ? LoadStatus::kNotJpeg
            : tooLarge ? LoadStatus::kTooLarge
                       : LoadStatus::kUnreadable;
  return got > 0 ? static_cast<size_t>(got) : 0;
}

// The writer's handle. Rows that the Targa writer hands over straight from
// the bitmap (and that lie one after the other there) are gathered and
// written in one call, without a copy through the file's buffer; anything
// else, or any seek, writes what was gathered first, so the bytes and
// their order stay as they were.
struct SaveTarget {
  AtomicFile* file;
  const uint8_t* stableBegin;  // the bitmap's pixels, unchanged while it is saved
  const uint8_t* stableEnd;
  const uint8_t* gathered = nullptr;
  size_t gatheredSize = 0;

  bool Flush() {
    if (gatheredSize == 0) return true;
    const bool ok = file->Write(gathered, gatheredSize);
    gatheredSize = 0;
    return ok;
  }
};

unsigned DLL_CALLCONV WriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  auto* target = static_cast<SaveTarget*>(handle);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const size_t total = static_cast<size_t>(size) * count;
  if (bytes >= target->stableBegin && bytes < target->stableEnd &&
      total <= static_cast<size_t>(target->stableEnd - bytes)) {
    if (target->gatheredSize > 0 && target->gathered + target->gatheredSize == bytes) {
      target->gatheredSize += total;
      return count;
    }
    if (!target->Flush()) return 0;
    target->gathered = bytes;
    target->gatheredSize = total;
    return count;
  }
  if (!target->Flush()) return 0;
  return target->file->Write(buffer, total) ? count : 0;
}

unsigned DLL_CALLCONV ReadProc(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin) {
  auto* target = static_cast<SaveTarget*>(handle);
  if (!target->Flush()) return -1;
  return target->file->Seek(offset, origin) ? 0 : -1;
}

long DLL_CALLCONV TellProc(fi_handle handle) {
  auto* target = static_cast<SaveTarget*>(handle);
  return target->file->Tell() + static_cast<long>(target->gatheredSize);
}

}  // namespace

FIBITMAP* LoadJpeg(const std::string& path, LoadScratch* scratch, RowConsumer* rows, LoadStatus* status) {
  LoadStatus own = LoadStatus::kLoaded;
  LoadStatus& result = status != nullptr ? *status : own;
  LoadScratch ownScratch;
  uint8_t* data = nullptr;
  const size_t size = ReadInput(path, scratch != nullptr ? *scratch : ownScratch, &data, &result);
  if (size == 0) return nullptr;
  result = LoadStatus::kNotJpeg;
  // A height of 0 in the frame header (defined later by a DNL marker) is
  // left to the decoder, which refuses it.
  const JpegFacts facts = InspectJpeg(data, size);
  if (facts.refused) {
    if (facts.tooLarge) result = LoadStatus::kTooLarge;
    return nullptr;
  }
  // Held until the decode is done: the bitmap, and the coefficients the
  // codec keeps for a file of several scans.
  MemoryHold hold;
  if (!DecodeFits(facts.width, facts.height, facts.components, facts.multiScan, true, &hold)) {
    result = LoadStatus::kTooLarge;
    return nullptr;
  }
  if (scratch != nullptr) scratch->ReleaseBeyond(BitmapBytes(facts.width, facts.height, facts.components));
  const JpegMetadata metadata = ReadJpegMetadata(data, facts);
  // The thumbnail first: the direct decoder gives back the input's pages as
  // it goes.
  FIBITMAP* thumbnail =
      metadata.hasThumbnail ? DecodeThumbnail(data + metadata.thumbnailOffset, metadata.thumbnailLength) : nullptr;
  // A thumbnail that the codec had to patch, or drops, leaves the image whole.
  BeginDecodeWarnings();
  FIBITMAP* dib = nullptr;
  DirectDecode direct = DirectDecode::kNotCovered;
  // A file that is to be turned is rescaled after the turn, by the step.
  const bool upright = metadata.orientation < 2 || metadata.orientation > 8;
  if (!FreeImageOnly())
    direct = DecodeJpegDirect(data, size, true, scratch, kMaxJpegScans, upright ? rows : nullptr, &dib);
  const bool directDone = direct == DirectDecode::kDone;
  if (direct == DirectDecode::kNotCovered) {
    HideMetadata(data, facts);
    dib = LoadWithFreeImage(data, size, kLoadFlags, &direct);
  }
  // FreeImage_Rescale keeps no thumbnail.
  const bool rescaled = rows != nullptr && rows->taken;
  if (directDone) {
    gDirectDecodes.fetch_add(1);
    if (rescaled) gRescaledWhileDecoding.fetch_add(1);
  }
  if (dib != nullptr && metadata.hasThumbnail && !rescaled) FreeImage_SetThumbnail(dib, thumbnail);
  if (thumbnail != nullptr) FreeImage_Unload(thumbnail);
  const bool loaded = dib != nullptr;
  dib = Upright(dib, metadata.orientation);
  // Out of memory in the codec, in the bitmap or in the turn.
  result = dib != nullptr                                             ? LoadStatus::kLoaded
           : direct == DirectDecode::kOutOfMemory || (loaded && !dib) ? LoadStatus::kTooLarge
                                                                      : LoadStatus::kNotJpeg;
  return dib;
}

FastPathCounts FastPathsTaken() {
  return FastPathCounts{gDirectDecodes.load(), gRescaledWhileDecoding.load(), gExactRescales.load()};
}

void CountExactRescale() { gExactRescales.fetch_add(1); }

void UseFreeImageOnly(bool on) { gFreeImageOnly.store(on); }
bool FreeImageOnly() { return gFreeImageOnly.load(); }

bool SaveImage(FIBITMAP* dib, int formatId, const std::string& path, int flags, const std::string& base) {
  if (dib == nullptr) return false;
  AtomicFile file = base.empty() ? AtomicFile(path) : AtomicFile(path, base);
  if (!file.IsOpen()) return false;
  FreeImageIO io{};
  io.read_proc = ReadProc;
  io.write_proc = WriteProc;
  io.seek_proc = SeekProc;
  io.tell_proc = TellProc;
  SaveTarget target{&file, nullptr, nullptr};
  // Only the Targa writer is known to leave the bitmap alone while it
  // writes rows from it.
  if (formatId == FIF_TARGA && FreeImage_HasPixels(dib)) {
    target.stableBegin = FreeImage_GetBits(dib);
    target.stableEnd = target.stableBegin + static_cast<size_t>(FreeImage_GetPitch(dib)) * FreeImage_GetHeight(dib);
  }
  if (!FreeImage_SaveToHandle(static_cast<FREE_IMAGE_FORMAT>(formatId), dib, &io, &target, flags)) return false;
  if (!target.Flush()) return false;
  // Synced before the rename: an output is never left half written. The
  // folder is not synced per file: that made a batch a third slower again.
  return file.Commit(true);
}

}  // namespace tarnwick
