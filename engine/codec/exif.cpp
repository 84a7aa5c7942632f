/*
 * Reads the orientation and thumbnail location from a JPEG's metadata segments. ReadExif starts
 * after the Exif signature, takes the byte order from the TIFF header and scans the first
 * directory for tag 0x0112. It then follows that directory's next link to the second directory and
 * reads tags 0x0201 and 0x0202 there. ReadJpegMetadata visits the segments in file order, so a
 * later orientation or thumbnail overwrites an earlier one.
 */
#include "engine/codec/exif.h"

#include <cstring>

namespace tarnwick {
namespace {

// Reads p[0] and p[1] as one value: bytes 01 02 give 0x0102 big-endian and 0x0201 little-endian.
uint32_t Read16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
}

uint32_t Read32(const uint8_t* p, bool bigEndian) {
  // In little-endian order the half at p + 2 is the high half.
  return bigEndian ? (Read16(p, true) << 16) | Read16(p + 2, true) : (Read16(p + 2, false) << 16) | Read16(p, false);
}

// Bytes of one value of each TIFF field type (1 to 12).
constexpr uint64_t kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

}  // namespace

ExifFindings ReadExif(const uint8_t* payload, size_t length) {
  ExifFindings found;
  // The TIFF header needs 8 bytes: the byte-order mark, the value 42 and the first directory's
  // offset.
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
  // Every offset is counted from the start of the TIFF header, not from the payload.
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
      // Example: 3 SHORTs take 6 bytes, more than the 4 the entry holds, so the value is read at
      // the stored offset. In 64 bits the product cannot wrap.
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
  // The four bytes after the last entry link to the second directory; 0 means there is none.
  const uint64_t ifd1 = Read32(tiff + ifd0 + 2 + 12 * count0, bigEndian);
  if (ifd1 == 0 || ifd1 >= size || ifd1 + 2 > size) return found;
  const uint64_t count1 = Read16(tiff + ifd1, bigEndian);
  uint64_t offset = 0, bytes = 0;
  for (uint64_t i = 0; i < count1; ++i) {
    const uint64_t at = ifd1 + 2 + 12 * i;
    if (at + 12 >= size) return found;
    const uint32_t tag = Read16(tiff + at, bigEndian);
    const uint32_t value = Read32(tiff + at + 8, bigEndian);
    // If a tag appears twice, the last entry wins.
    if (tag == 0x0201) offset = value;
    if (tag == 0x0202) bytes = value;
  }
  if (offset == 0 || bytes == 0 || offset + bytes > size) return found;
  found.setsThumbnail = true;
  // The offset is converted to count from the payload by adding the signature's length.
  found.thumbnailOffset = sizeof kExifSignature + static_cast<size_t>(offset);
  found.thumbnailLength = static_cast<size_t>(bytes);
  return found;
}

// A thumbnail that does not decode drops the one before it.
JpegMetadata ReadJpegMetadata(const uint8_t* data, const JpegFacts& facts) {
  JpegMetadata m;
  for (const JpegFacts::Segment& s : facts.metadata) {
    const uint8_t* payload = data + s.offset;
    if (!s.exif) {
      // A JFIF extension: a type byte; 0x10 is a JPEG thumbnail.
      if (s.length >= 6 && payload[5] == 0x10) {
        m.hasThumbnail = true;
        // The thumbnail is the segment's bytes after the type byte.
        m.thumbnailOffset = s.offset + 6;
        m.thumbnailLength = s.length - 6;
      }
      continue;
    }
    const ExifFindings found = ReadExif(payload, s.length);
    // A segment with no orientation entry (-1) keeps the earlier value.
    if (found.orientation >= 0) m.orientation = found.orientation;
    if (found.setsThumbnail) {
      m.hasThumbnail = true;
      m.thumbnailOffset = s.offset + found.thumbnailOffset;
      m.thumbnailLength = found.thumbnailLength;
    }
  }
  return m;
}

}  // namespace tarnwick
