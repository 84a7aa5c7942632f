#include "engine/codec/jpeg_inspect.h"

#include <algorithm>
#include <cstring>

#include "engine/codec/memory_budget.h"

namespace tarnwick {
namespace {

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

}  // namespace tarnwick
