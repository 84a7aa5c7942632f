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

uint32_t Read16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
}

uint32_t Read32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (Read16(p, true) << 16) | Read16(p + 2, true) : (Read16(p + 2, false) << 16) | Read16(p, false);
}

constexpr uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint8_t kJfxxSignature[] = {'J', 'F', 'X', 'X', 0};

// Bytes of one value of each TIFF field type (1 to 12).
constexpr uint64_t kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// What one Exif segment tells: its orientation entries and its thumbnail.
// FreeImage's Exif reader trusts a directory's entry count and a
// thumbnail's offset and size, and reads far outside a malformed segment:
// a few hundred bytes crash it. This reads what it reads, in its order and
// with its rules, but checks every offset: where it would read outside the
// segment, the segment gives nothing.
struct ExifFindings {
  int orientation = -1;  // -1 none; else the last entry's value (0 when unusable)
  bool setsThumbnail = false;
  size_t thumbnailOffset = 0, thumbnailLength = 0;  // inside the payload
};

ExifFindings ReadExif(const uint8_t* payload, size_t length) {
  ExifFindings found;
  if (length < sizeof kExifSignature + 8) return found;
  const uint8_t* tiff = payload + sizeof kExifSignature;
  const uint64_t size = length - sizeof kExifSignature;
  bool bigEndian;
  if (std::memcmp(tiff, "II*\0", 4) == 0) {
    bigEndian = false;
  } else if (std::memcmp(tiff, "MM\0*", 4) == 0) {
    bigEndian = true;
  } else {
    return found;
  }
  const uint64_t ifd0 = Read32(tiff + 4, bigEndian);
  if (ifd0 + 2 > size) return found;
  const uint64_t count0 = Read16(tiff + ifd0, bigEndian);
  // The first directory's entries, up to the first of an unknown type.
  if (ifd0 + 12 * count0 <= size) {
    for (uint64_t i = 0; i < count0; ++i) {
      const uint64_t at = ifd0 + 2 + 12 * i;
      if (at + 12 > size) break;
      const uint8_t* entry = tiff + at;
      const uint32_t type = Read16(entry + 2, bigEndian);
      if (type < 1 || type > 12) break;
      if (Read16(entry, bigEndian) != 0x0112) continue;
      const uint64_t count = Read32(entry + 4, bigEndian);
      const uint64_t bytes = count * kTypeBytes[type];
      if (bytes > 0xFFFFFFFFu) continue;
      const uint8_t* value = entry + 8;
      if (bytes > 4) {
        const uint64_t offset = Read32(entry + 8, bigEndian);
        if (offset > size || bytes > size - offset) continue;
        value = tiff + offset;
      }
      // A SHORT, or a LONG of which the low half is read.
      if (count == 0) {
        found.orientation = 0;
      } else if (type == 3) {
        found.orientation = static_cast<int>(Read16(value, bigEndian));
      } else if (type == 4) {
        found.orientation = static_cast<int>(Read32(value, bigEndian) & 0xFFFF);
      } else {
        found.orientation = 0;
      }
    }
  }
  // The thumbnail: the second directory's JPEGInterchangeFormat offset and
  // length, both inside the segment.
  if (ifd0 + 2 + 12 * count0 + 4 > size) return found;
  const uint64_t ifd1 = Read32(tiff + ifd0 + 2 + 12 * count0, bigEndian);
  if (ifd1 == 0 || ifd1 >= size || ifd1 + 2 > size) return found;
  const uint64_t count1 = Read16(tiff + ifd1, bigEndian);
  uint64_t offset = 0, bytes = 0;
  for (uint64_t i = 0; i < count1; ++i) {
    const uint64_t at = ifd1 + 2 + 12 * i;
    if (at + 12 >= size) return found;
    const uint32_t tag = Read16(tiff + at, bigEndian);
    const uint32_t value = Read32(tiff + at + 8, bigEndian);
    if (tag == 0x0201) offset = value;
    if (tag == 0x0202) bytes = value;
  }
  if (offset == 0 || bytes == 0 || offset + bytes > size) return found;
  found.setsThumbnail = true;
  found.thumbnailOffset = sizeof kExifSignature + static_cast<size_t>(offset);
  found.thumbnailLength = static_cast<size_t>(bytes);
  return found;
}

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

}  // namespace

// A thumbnail that does not decode drops the one before it.
JpegMetadata ReadJpegMetadata(const uint8_t* data, const JpegFacts& facts) {
  JpegMetadata m;
  for (const JpegFacts::Segment& s : facts.metadata) {
    const uint8_t* payload = data + s.offset;
    if (!s.exif) {
      // A JFIF extension: a type byte; 0x10 is a JPEG thumbnail.
      if (s.length >= 6 && payload[5] == 0x10) {
        m.hasThumbnail = true;
        m.thumbnailOffset = s.offset + 6;
        m.thumbnailLength = s.length - 6;
      }
      continue;
    }
    const ExifFindings found = ReadExif(payload, s.length);
    if (found.orientation >= 0) m.orientation = found.orientation;
    if (found.setsThumbnail) {
      m.hasThumbnail = true;
      m.thumbnailOffset = s.offset + found.thumbnailOffset;
      m.thumbnailLength = found.thumbnailLength;
    }
  }
  return m;
}

namespace {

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

// The 8 by 8 blocks of all components of a frame header at sof (its
// marker), as the codec counts them: a component sampled h by v of the
// largest factors H by V covers ceil(width * h / (8 * H)) by
// ceil(height * v / (8 * V)) blocks. 0 when the header is cut short or a
// factor is one the codec refuses.
uint64_t FrameBlocks(const uint8_t* sof, size_t size, unsigned width, unsigned height) {
  if (size < 10) return 0;
  const unsigned components = sof[9];
  if (size < 10 + 3 * size_t{components}) return 0;
  unsigned maxH = 1, maxV = 1;
  for (unsigned c = 0; c < components; ++c) {
    const unsigned h = sof[11 + 3 * c] >> 4, v = sof[11 + 3 * c] & 15;
    if (h < 1 || h > 4 || v < 1 || v > 4) return 0;
    maxH = std::max(maxH, h);
    maxV = std::max(maxV, v);
  }
  uint64_t blocks = 0;
  for (unsigned c = 0; c < components; ++c) {
    const uint64_t h = sof[11 + 3 * c] >> 4, v = sof[11 + 3 * c] & 15;
    blocks += (uint64_t{width} * h + 8 * maxH - 1) / (8 * maxH) * ((uint64_t{height} * v + 8 * maxV - 1) / (8 * maxV));
  }
  return blocks;
}

}  // namespace

JpegFacts InspectJpeg(const uint8_t* data, size_t size, uint64_t fileSize) {
  JpegFacts facts;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return facts;
  bool sawFrame = false, progressive = false, multiScan = false;
  int frameComponents = 0;
  size_t pos = 2;
  while (pos + 4 <= size) {
    // The decoder skips stray bytes before a marker (and a stuffed 0xFF 0x00)
    // with only a warning, so the walk must too, or a single stray byte
    // would hide the frame header from this check but not from the decoder.
    if (data[pos] != 0xFF) {
      const void* next = std::memchr(data + pos, 0xFF, size - pos);
      if (next == nullptr) break;
      pos = static_cast<size_t>(static_cast<const uint8_t*>(next) - data);
      continue;
    }
    const uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD9) break;  // the end: the decoder reads no further
    // Only these markers carry a length. FreeImage lets the decoder go on
    // past any other (a restart, a reserved or an unknown one) as if it
    // were two bytes long, so the walk does the same.
    const bool hasLength = (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8) || (marker >= 0xDA && marker <= 0xDD) ||
                           (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
    if (!hasLength) {
      pos += 2;
      continue;
    }
    if (++facts.segments > kMaxJpegSegments) {
      facts.refused = true;
      return facts;
    }
    const size_t length = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame && !sawFrame) {
      if (pos + 9 > size) return facts;
      sawFrame = true;
      facts.height = (static_cast<unsigned>(data[pos + 5]) << 8) | data[pos + 6];
      facts.width = (static_cast<unsigned>(data[pos + 7]) << 8) | data[pos + 8];
      facts.pixels = uint64_t{facts.width} * facts.height;
      frameComponents = pos + 9 < size ? data[pos + 9] : 0;
      facts.components = frameComponents;
      facts.blocks = FrameBlocks(data + pos, size - pos, facts.width, facts.height);
      progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    }
    const size_t payload = pos + 4, payloadLength = length >= 2 ? length - 2 : 0;
    const bool whole = payload + payloadLength <= size;
    if (facts.scans == 0 || multiScan) {
      // A segment cut by the end of the file reaches the reader too, filled
      // up by the codec, so its signature is hidden all the same.
      const size_t present = std::min(payloadLength, size - std::min(size, payload));
      const bool jfxx = marker == 0xE0 && present >= sizeof kJfxxSignature &&
                        std::memcmp(data + payload, kJfxxSignature, sizeof kJfxxSignature) == 0;
      const bool exif = marker == 0xE1 && present >= sizeof kExifSignature &&
                        std::memcmp(data + payload, kExifSignature, sizeof kExifSignature) == 0;
      if (jfxx || exif) facts.signatures.push_back(payload);
      if ((jfxx || exif) && whole) facts.metadata.push_back({exif, payload, payloadLength});
    }
    // The decoder reads past a segment whose length is below 2 as if it
    // were 2.
    pos += 2 + std::max<size_t>(length, 2);
    if (marker != 0xDA) continue;
    if (++facts.scans > kMaxJpegScans) {
      facts.refused = true;
      return facts;
    }
    if (facts.scans == 1 && payload < size) multiScan = progressive || data[payload] < frameComponents;
    facts.multiScan = multiScan;
    if (multiScan && facts.pixels * static_cast<uint64_t>(facts.scans) > kMaxScanPixels) {
      facts.refused = facts.tooLarge = true;
      return facts;
    }
    // The entropy-coded data: up to the next marker other than a restart.
    while (pos + 1 < size) {
      const void* next = std::memchr(data + pos, 0xFF, size - pos - 1);
      if (next == nullptr) {
        pos = size;
        break;
      }
      pos = static_cast<size_t>(static_cast<const uint8_t*>(next) - data);
      const uint8_t after = data[pos + 1];
      if (after == 0x00 || (after >= 0xD0 && after <= 0xD7)) {
        pos += 2;
      } else if (after == 0xFF) {
        ++pos;
      } else {
        break;
      }
    }
  }
  // Too few bytes for the blocks the frame claims: at least one bit each.
  const uint64_t need = BitmapBytes(facts.width, facts.height, facts.components) +
                        (facts.multiScan ? CoefficientBytes(facts.width, facts.height, facts.components) : 0);
  const uint64_t bytes = fileSize != 0 ? fileSize : uint64_t{size};
  if (need >= kUncheckedDecodeBytes && bytes * 8 < facts.blocks) facts.refused = facts.tooLarge = true;
  return facts;
}

uint64_t ClaimedPixels(const uint8_t* data, size_t size) { return InspectJpeg(data, size).pixels; }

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
