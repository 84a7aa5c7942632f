// The metadata a JPEG carries for the loader: the Exif orientation and
// thumbnail and the JFIF thumbnail, read with every offset checked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/codec/jpeg_inspect.h"

namespace tarnwick {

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
ExifFindings ReadExif(const uint8_t* payload, size_t length);

// The thumbnail and orientation that FreeImage's reader takes from the
// metadata segments the walk found: each in file order may replace the
// thumbnail; the last orientation entry wins. Offsets are into data.
struct JpegMetadata {
  int orientation = 0;
  bool hasThumbnail = false;
  size_t thumbnailOffset = 0, thumbnailLength = 0;
};
JpegMetadata ReadJpegMetadata(const uint8_t* data, const JpegFacts& facts);

}  // namespace tarnwick
