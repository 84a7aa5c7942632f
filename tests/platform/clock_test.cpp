// Dates of the local clock, the replaceable "now", random numbers and the
// monotonic clock.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::ZoneGuard;

struct NowGuard {
  explicit NowGuard(std::time_t t) {
    SetNowSource([t] { return t; });
  }
  ~NowGuard() { SetNowSource({}); }
};

TEST(ClockTest, DatesReadTheLocalClockAsItStands) {
  const struct {
    const char* zone;
    std::time_t t;
    int32_t date;
  } cases[] = {
      {"UTC", 0, 0},
      {"UTC", 1751371385, 1751371385},
      {"Europe/Berlin", 1751371385, 1751371385 + 7200},     // summer time
      {"Europe/Berlin", 1736928000, 1736928000 + 3600},     // winter time
      {"Asia/Kolkata", 1736928000, 1736928000 + 19800},     // half hours
      {"America/New_York", 1736928000, 1736928000 - 18000}  // behind UTC
  };
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(DateFromTime(c.t), c.date) << c.zone << " " << c.t;
    EXPECT_EQ(TimeFromDate(c.date), c.t) << c.zone << " " << c.date;
  }
}

TEST(ClockTest, NowComesFromTheReplaceableSource) {
  ZoneGuard zone("Europe/Berlin");
  {
    NowGuard now(1751371385);  // 2025-07-01 12:03:05 UTC, 14:03:05 in Berlin
    EXPECT_EQ(NowDate(), 1751371385 + 7200);
    const std::tm local = LocalNow();
    EXPECT_EQ(local.tm_year, 125);
    EXPECT_EQ(local.tm_mon, 6);
    EXPECT_EQ(local.tm_mday, 1);
    EXPECT_EQ(local.tm_hour, 14);
    EXPECT_EQ(local.tm_min, 3);
    EXPECT_EQ(local.tm_sec, 5);
  }
  // Without a source, the system clock: a date after the one above.
  EXPECT_GT(NowDate(), 1751371385);
}

TEST(ClockTest, RandomNumbersCoverTheRangeAndStayInIt) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int n = RandomBetween(-3, 3);
    ASSERT_GE(n, -3);
    ASSERT_LE(n, 3);
    seen.insert(n);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(RandomBetween(5, 5), 5);
  for (int i = 0; i < 100; ++i) {
    const int n = RandomBetween(1, 99999);  // the run number's range
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 99999);
  }
}

TEST(ClockTest, MonotonicClockNeverGoesBack) {
  int64_t last = MonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = MonotonicMs();
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace
}  // namespace tarnwick
