// The pause of a running conversion, apart from the worker, so that the
// pipeline waits at it without depending on the worker that drives it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tarnwick {

// A cooperative pause: while it is paused, the worker waits at its next
// safe point (before a file and between the steps of one), never while it
// holds a lock that the watcher needs.
class PauseGate {
 public:
  void Pause();
  void Resume();
  // Returns at once unless paused; then waits for Resume.
  void WaitWhilePaused() const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable resumed_;
  bool paused_ = false;
};

}  // namespace tarnwick
