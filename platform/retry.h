// One rule for system calls a signal may interrupt: a call that fails with
// EINTR is made again, every other result goes back to the caller.
#pragma once

#include <cerrno>

namespace tarnwick {

template <typename Call>
auto RetryOnEintr(Call&& call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace tarnwick
