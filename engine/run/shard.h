// One share of a batch spread over many runs (machines, processes). Every
// run reads the same folder or list, so all of them agree on each file's
// place in the path-sorted input set without talking to each other.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/input_set.h"

namespace tarnwick {

struct Shard {
  int32_t index = 0;  // K: this run's share, 0 <= K < count
  int32_t count = 0;  // N: 0 when the batch is not shared out
};

// Reads "K/N": two decimal numbers, 0 <= K < N, nothing else around them
// but blanks. False (shard untouched) for anything else.
bool ParseShard(std::string_view text, Shard& shard);

// Keeps the files whose position in the whole set, counted from 0, is
// index modulo count. A set that is not shared out stays whole.
void KeepShard(const Shard& shard, InputSet& set);

// The "%n%" counter of the file at position (from 1) within this run's
// share: its position in the whole set, counted from first as the counter
// is. So the names are those of one run over the whole set where no file
// fails.
int32_t ShardCounter(const Shard& shard, int32_t first, int32_t position);

}  // namespace tarnwick
