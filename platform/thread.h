// Where the standard library and Qt throw (a failed allocation, a thread
// that cannot be made), their exceptions end here and become results.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <exception>
#include <new>
#include <thread>
#include <utility>

namespace tarnwick {

// Runs body; false when an exception (out of memory, above all) ended it
// early. What body stored before that stays.
template <class F>
bool RunGuarded(F&& body) noexcept {
  try {
    std::forward<F>(body)();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Starts body on a new thread, run by RunGuarded. False, with thread left
// empty, when no thread can be made (no memory, a thread limit).
template <class F>
bool StartThread(std::thread& thread, F&& body) noexcept {
  try {
    thread = std::thread([task = std::forward<F>(body)]() mutable { RunGuarded(task); });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace detail {

struct ThreadCall {
  void* (*body)(void*);
  void* argument;
};

inline void* GuardedThreadCall(void* call) {
  const ThreadCall c = *static_cast<ThreadCall*>(call);
  delete static_cast<ThreadCall*>(call);
  void* result = nullptr;
  RunGuarded([&] { result = c.body(c.argument); });
  return result;
}

}  // namespace detail

// The same for a thread procedure of pthread_create's kind, joined with
// pthread_join. False, with nothing started, when no thread can be made.
inline bool StartThread(pthread_t& thread, void* (*body)(void*), void* argument) noexcept {
  auto* call = new (std::nothrow) detail::ThreadCall{body, argument};
  if (call == nullptr) return false;
  if (::pthread_create(&thread, nullptr, detail::GuardedThreadCall, call) == 0) return true;
  delete call;
  return false;
}

// The cores this process may run on (its affinity mask), at least 1.
inline int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

}  // namespace tarnwick
