#include "engine/codec/load_scratch.h"

#include <sys/mman.h>

namespace tarnwick {
namespace {

// The size of a huge page, and the step buffers grow by.
constexpr size_t kStep = size_t{2} << 20;

// Anonymous mappings, so that a large buffer goes back to the system when
// it is replaced, and may be backed by huge pages: a 72 MB bitmap then
// faults 36 times instead of 18000. Only the whole huge pages that size
// fills are advised: a huge page is zeroed whole when first touched, which
// for a small file or bitmap would cost more than the image itself.
uint8_t* Map(size_t capacity, size_t size) {
  void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (size >= kStep) ::madvise(p, size / kStep * kStep, MADV_HUGEPAGE);
  return static_cast<uint8_t*>(p);
}

// A buffer far larger than a file needs goes back to the system, so that
// one huge file does not leave its memory to the small files after it;
// "far" keeps photos of mixed sizes from remapping from file to file.
bool FarLarger(size_t capacity, size_t size) {
  constexpr size_t kRatio = 8, kSlack = size_t{64} << 20;
  return capacity / kRatio >= size && capacity - size >= kSlack;
}

uint8_t* Grow(uint8_t*& buffer, size_t& capacity, size_t size) {
  if (size == 0) size = 1;
  if (buffer != nullptr && capacity >= size && !FarLarger(capacity, size)) return buffer;
  if (buffer != nullptr) ::munmap(buffer, capacity);
  // Round up, so that slightly larger files reuse the same mapping.
  capacity = (size + kStep - 1) / kStep * kStep;
  buffer = Map(capacity, size);
  if (buffer == nullptr) capacity = 0;
  return buffer;
}

}  // namespace

LoadScratch::~LoadScratch() {
  if (file_ != nullptr) ::munmap(file_, fileSize_);
  if (pixels_ != nullptr) ::munmap(pixels_, pixelsSize_);
}

uint8_t* LoadScratch::FileBuffer(size_t size) { return Grow(file_, fileSize_, size); }

uint8_t* LoadScratch::PixelBuffer(size_t size) { return Grow(pixels_, pixelsSize_, size); }

void LoadScratch::ReleaseBeyond(size_t pixels) {
  if (pixels_ == nullptr || !FarLarger(pixelsSize_, pixels)) return;
  ::munmap(pixels_, pixelsSize_);
  pixels_ = nullptr;
  pixelsSize_ = 0;
}

size_t LoadScratch::Held() const { return fileSize_ + pixelsSize_; }

}  // namespace tarnwick
