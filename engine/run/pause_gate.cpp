/*
 * Pause and Resume flip one flag under the lock, and waiters sleep until it clears.
 */
#include "engine/run/pause_gate.h"

namespace tarnwick {

void PauseGate::Pause() {
  std::lock_guard<std::mutex> guard(lock_);
  paused_ = true;
}

void PauseGate::Resume() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    paused_ = false;
  }
  resumed_.notify_all();
}

void PauseGate::WaitWhilePaused() const {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate also covers spurious wakeups.
  resumed_.wait(guard, [this] { return !paused_; });
}

}  // namespace tarnwick
