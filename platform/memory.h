// How much more memory this process can have, as the system tells it.
#pragma once

#include <cstdint>

namespace tarnwick {

// The least of what each bound leaves: the soft address-space limit
// (RLIMIT_AS, `ulimit -v`) less the process's mapped size; the soft data
// limit (RLIMIT_DATA) less its data and private writable mappings; its
// control group's memory limit less the group's use other than file cache
// (cgroup v2 memory.max, or v1 memory.limit_in_bytes); and the kernel's
// MemAvailable plus free swap. A bound that cannot be read does not count; UINT64_MAX
// when none can.
uint64_t MemoryAtHand();

}  // namespace tarnwick
