// Only one copy of a version runs at a time: an exclusive lock on a file
// named by the title text. The kernel drops it when the process ends, so a
// crash never leaves a stale guard.
#pragma once

#include <functional>
#include <string>

namespace tarnwick {

class InstanceLock {
 public:
  enum class State {
    Held,         // this copy holds the guard
    Busy,         // another copy holds it
    Unavailable,  // no lock file could be used: run without the guard
  };

  // Tries to take the lock. The lock file is opened without following a
  // link and must belong to this user; failing that in the runtime folder,
  // the temporary folder is tried, and failing that too the guard is
  // unavailable.
  explicit InstanceLock(const std::string& title);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool Held() const { return fd_ >= 0 && state_ == State::Held; }
  State state() const { return state_; }
  void Release();

  // Busy: waits until the other copy has ended and the lock is this copy's.
  // onLongWait is called once when the wait lasts longer than a moment.
  void WaitForTurn(const std::function<void()>& onLongWait);

  // $XDG_RUNTIME_DIR/<title>.lock, else the temp folder with the user id.
  static std::string PathFor(const std::string& title);
  // The temp folder's lock file, with the user id in its name.
  static std::string FallbackPathFor(const std::string& title);

 private:
  // Opens path for the lock: false when it cannot serve as one.
  bool OpenLockFile(const std::string& path);
  int fd_ = -1;
  State state_ = State::Unavailable;
};

}  // namespace tarnwick
