/*
 * Reads the wall clock through a replaceable source and converts between time_t and dates, which
 * are local clock readings stored as UTC seconds; also supplies locked random draws and a
 * monotonic clock.
 */
#include "platform/clock.h"

#include <chrono>
#include <climits>
#include <mutex>
#include <random>

namespace tarnwick {
namespace {

NowSource& Source() {
  // An empty source means Now reads std::time.
  static NowSource source;
  return source;
}

std::time_t Now() { return Source() ? Source()() : std::time(nullptr); }

}  // namespace

void SetNowSource(NowSource source) { Source() = std::move(source); }

int32_t DateFromTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  // The local fields are read as UTC: at UTC+2, t = 0 gives local 02:00 and so the date 7200.
  return static_cast<int32_t>(timegm(&local));
}

bool TimeFitsDate(std::time_t t) {
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return false;
  const int64_t asUtc = timegm(&local);
  return asUtc >= INT32_MIN && asUtc <= INT32_MAX;
}

std::time_t TimeFromDate(int32_t date) {
  const std::time_t asUtc = date;
  std::tm broken{};
  gmtime_r(&asUtc, &broken);
  // -1 lets mktime choose daylight saving from the zone's rules.
  broken.tm_isdst = -1;
  return mktime(&broken);
}

int32_t NowDate() { return DateFromTime(Now()); }

std::tm LocalNow() {
  const std::time_t t = Now();
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

int RandomBetween(int lo, int hi) {
  static std::mutex lock;
  // One engine shared by all threads, hence the mutex.
  static std::minstd_rand engine(static_cast<unsigned>(std::random_device{}()));
  std::lock_guard<std::mutex> guard(lock);
  return std::uniform_int_distribution<int>(lo, hi)(engine);
}

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace tarnwick
