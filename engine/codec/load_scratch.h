// Memory that one worker keeps from file to file: the bytes of the input
// file and the pixels of the decoded bitmap. A batch of photos of one size
// then pays for the page faults of a fresh 72 MB bitmap only once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

class LoadScratch {
 public:
  LoadScratch() = default;
  ~LoadScratch();
  LoadScratch(const LoadScratch&) = delete;
  LoadScratch& operator=(const LoadScratch&) = delete;

  // At least size bytes for the input file; null when memory fails. The
  // contents are not kept when it grows.
  uint8_t* FileBuffer(size_t size);
  // At least size bytes for pixels, valid until the next call or the end
  // of this object; null when memory fails. A bitmap wrapping them must be
  // released before either.
  uint8_t* PixelBuffer(size_t size);
  // Gives the pixel buffer back when it is far larger than a file of this
  // many pixel bytes needs, even when the file is decoded elsewhere.
  void ReleaseBeyond(size_t pixels);
  // Bytes mapped for both buffers now. Either buffer shrinks when a file
  // needs far less than it holds (an eighth, and 64 MiB less).
  size_t Held() const;

 private:
  uint8_t* file_ = nullptr;
  size_t fileSize_ = 0;
  uint8_t* pixels_ = nullptr;
  size_t pixelsSize_ = 0;
};

}  // namespace tarnwick
