// The memory at hand under the limits a user sets: a child process lowers
// its own address-space or data limit, and the figure follows it.
#include "platform/memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace tarnwick {
namespace {

// statm's mapped size (field 1) or data and stack (field 6), in bytes.
uint64_t Statm(int field) {
  unsigned long long values[6] = {};
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  const int read = std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &values[0], &values[1], &values[2], &values[3],
                               &values[4], &values[5]);
  std::fclose(f);
  return read == 6 ? values[field - 1] * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// In a child: sets the limit to what is used now plus room, and exits 0
// when the memory at hand is room, give or take 8 MiB.
int WithLimit(int resource, int field, uint64_t room) {
  const pid_t child = fork();
  if (child == 0) {
    const rlim_t limit = Statm(field) + room;
    const struct rlimit r { limit, limit };
    if (setrlimit(resource, &r) != 0) _exit(2);
    const uint64_t atHand = MemoryAtHand();
    const uint64_t slack = uint64_t{8} << 20;
    _exit(atHand + slack >= room && atHand <= room ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(MemoryTest, FollowsTheAddressSpaceAndDataLimits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not run under an address-space limit";
#endif
  EXPECT_EQ(WithLimit(RLIMIT_AS, 1, uint64_t{300} << 20), 0);
  EXPECT_EQ(WithLimit(RLIMIT_DATA, 6, uint64_t{200} << 20), 0);
  // Without limits, at least what the system reports available.
  EXPECT_GT(MemoryAtHand(), uint64_t{64} << 20);
}

}  // namespace
}  // namespace tarnwick
