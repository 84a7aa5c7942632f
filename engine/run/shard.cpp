/*
 * Parses a "K/N" share, keeps every Nth input starting at K, and turns a file's place within its
 * share back into its place in the whole batch for the counter.
 */
#include "engine/run/shard.h"

#include <charconv>
#include <limits>

#include "core/text.h"

namespace tarnwick {
namespace {

bool ReadCount(std::string_view text, int32_t& value) {
  // from_chars alone would take a leading minus; checking the first character refuses it and any
  // blank.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;  // no sign, no blank
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseShard(std::string_view text, Shard& shard) {
  const std::string trimmed = TrimBlanks(text);
  const size_t slash = trimmed.find('/');
  if (slash == std::string::npos) return false;
  Shard read;
  if (!ReadCount(std::string_view(trimmed).substr(0, slash), read.index) ||
      !ReadCount(std::string_view(trimmed).substr(slash + 1), read.count) || read.index >= read.count)
    return false;
  shard = read;
  return true;
}

void KeepShard(const Shard& shard, InputSet& set) {
  if (shard.count <= 1) return;
  int64_t position = 0;
  for (auto it = set.begin(); it != set.end(); ++position)
    it = position % shard.count == shard.index ? std::next(it) : set.erase(it);
}

int32_t ShardCounter(const Shard& shard, int32_t first, int32_t position) {
  if (shard.count <= 0) return first + position - 1;
  // With first 1, shard 2/4 and position 3: 1 + 2 + 2*4 = 11, since share 2 keeps zero-based
  // places 2, 6 and 10.
  const int64_t counter = int64_t{first} + shard.index + int64_t{position - 1} * shard.count;
  return counter > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(counter);
}

}  // namespace tarnwick
