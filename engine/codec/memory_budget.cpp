/*
 * Estimates the bytes a JPEG decode needs and admits it only when the memory at hand, less what
 * running decodes have set aside, covers it. One process-wide counter under one mutex tracks what
 * is set aside: DecodeFits adds to it through a MemoryHold, and the hold's destructor takes the
 * same amount back.
 */
#include "engine/codec/memory_budget.h"

#include <mutex>

#include "platform/memory.h"

namespace tarnwick {
namespace {

std::mutex gLock;
uint64_t gHeld = 0;  // guarded by gLock

// Whole 8-pixel blocks plus one for padding: a side of 100 pixels gives 13 + 1 = 14 blocks.
uint64_t Blocks(unsigned size) { return (uint64_t{size} + 7) / 8 + 1; }

}  // namespace

uint64_t CoefficientBytes(unsigned width, unsigned height, int components) {
  return static_cast<uint64_t>(components > 0 ? components : 0) * Blocks(width) * Blocks(height) * 64 * 2;
}

uint64_t BitmapBytes(unsigned width, unsigned height, int components) {
  const uint64_t bits = uint64_t{width} * 8 * static_cast<uint64_t>(components > 0 ? components : 0);
  // Row bits are rounded up to whole 32-bit words: width 3 with 3 components is 72 bits, 3 words,
  // so 12 bytes a row.
  return (bits + 31) / 32 * 4 * height;
}

MemoryHold::~MemoryHold() {
  if (bytes_ == 0) return;
  std::lock_guard<std::mutex> guard(gLock);
  gHeld -= bytes_;
}

bool DecodeFits(unsigned width, unsigned height, int components, bool multiScan, bool wholeBitmap, MemoryHold* hold) {
  const uint64_t bitmap = wholeBitmap ? BitmapBytes(width, height, components) : 0;
  if (bitmap >= kMaxBitmapBytes) return false;
  const uint64_t need = bitmap + (multiScan ? CoefficientBytes(width, height, components) : 0);
  // A small decode passes without touching the counter, so its hold stays at 0 and its destructor
  // does nothing.
  if (need < kUncheckedDecodeBytes) return true;
  const uint64_t atHand = MemoryAtHand();
  std::lock_guard<std::mutex> guard(gLock);
  // The first test keeps the subtraction from wrapping when the holds exceed what the system now
  // reports.
  if (atHand < gHeld || need > atHand - gHeld) return false;
  if (hold != nullptr) {
    hold->bytes_ += need;
    gHeld += need;
  }
  return true;
}

}  // namespace tarnwick
