#include "platform/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace tarnwick {
namespace {

constexpr uint64_t kUnbounded = UINT64_MAX;

uint64_t Left(uint64_t limit, uint64_t used) { return limit > used ? limit - used : 0; }

// The first unsigned number in a small file, or kUnbounded ("max", none).
uint64_t ReadNumber(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return kUnbounded;
  unsigned long long value = 0;
  const bool read = std::fscanf(f, "%llu", &value) == 1;
  std::fclose(f);
  return read ? value : kUnbounded;
}

// What the soft limits leave, against the pages /proc/self/statm counts:
// its first field is the mapped size, its sixth data and stack.
uint64_t LimitsLeft() {
  uint64_t left = kUnbounded;
  unsigned long long pagesMapped = 0, pagesData = 0, skip = 0;
  FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return left;
  const bool read =
      std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &pagesMapped, &skip, &skip, &skip, &skip, &pagesData) == 6;
  std::fclose(f);
  if (!read) return left;
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    left = std::min<uint64_t>(left, Left(limit.rlim_cur, pagesMapped * page));
  if (::getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    left = std::min<uint64_t>(left, Left(limit.rlim_cur, pagesData * page));
  return left;
}

// The group's file cache, which the kernel gives up before it refuses
// memory: the sum of two keys of memory.stat (0 when unreadable).
uint64_t FileCache(const std::string& path, const char* inactive, const char* active) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return 0;
  uint64_t cache = 0;
  char key[64];
  unsigned long long value = 0;
  while (std::fscanf(f, "%63s %llu", key, &value) == 2)
    if (std::strcmp(key, inactive) == 0 || std::strcmp(key, active) == 0) cache += value;
  std::fclose(f);
  return cache;
}

// What the process's control group leaves, its file cache counted as
// free: the line "0::<path>" of /proc/self/cgroup for v2,
// "<n>:memory:<path>" (or a list holding "memory") for v1.
uint64_t GroupLeft() {
  FILE* f = std::fopen("/proc/self/cgroup", "re");
  if (f == nullptr) return kUnbounded;
  std::string v2, v1;
  char line[4096];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t first = text.find(':'), second = text.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = text.substr(first + 1, second - first - 1);
    const std::string path = text.substr(second + 1);
    if (controllers.empty()) v2 = path;
    if (("," + controllers + ",").find(",memory,") != std::string::npos) v1 = path;
  }
  std::fclose(f);
  uint64_t left = kUnbounded;
  if (!v2.empty()) {
    const std::string dir = "/sys/fs/cgroup" + (v2 == "/" ? std::string() : v2);
    const uint64_t max = ReadNumber(dir + "/memory.max"), current = ReadNumber(dir + "/memory.current");
    const uint64_t cache = FileCache(dir + "/memory.stat", "inactive_file", "active_file");
    if (max != kUnbounded && current != kUnbounded)
      left = std::min(left, Left(max, current - std::min(current, cache)));
  }
  if (!v1.empty()) {
    const std::string dir = "/sys/fs/cgroup/memory" + (v1 == "/" ? std::string() : v1);
    const uint64_t max = ReadNumber(dir + "/memory.limit_in_bytes"), used = ReadNumber(dir + "/memory.usage_in_bytes");
    // An unlimited v1 group reads as a huge page-rounded number.
    const uint64_t cache = FileCache(dir + "/memory.stat", "total_inactive_file", "total_active_file");
    if (max != kUnbounded && used != kUnbounded && max < (uint64_t{1} << 62))
      left = std::min(left, Left(max, used - std::min(used, cache)));
  }
  return left;
}

// MemAvailable plus SwapFree, in kB in /proc/meminfo.
uint64_t SystemLeft() {
  FILE* f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return kUnbounded;
  uint64_t available = kUnbounded, swap = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kb = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) available = kb * 1024;
    if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) swap = kb * 1024;
  }
  std::fclose(f);
  return available == kUnbounded ? kUnbounded : available + swap;
}

}  // namespace

uint64_t MemoryAtHand() { return std::min({LimitsLeft(), GroupLeft(), SystemLeft()}); }

}  // namespace tarnwick
