// Guards that order copies of one version: an exclusive lock on a file
// named by the guard. The kernel drops it when the process ends, so a
// crash never leaves a stale guard. There are two, because the faces share
// nothing that needs ordering: the console guard orders console
// conversions, the window guard keeps to one window.
#pragma once

#include <functional>
#include <string>

namespace tarnwick {

// The guards' names for a title text.
std::string ConsoleGuardName(const std::string& title);
std::string WindowGuardName(const std::string& title);

class InstanceLock {
 public:
  enum class State {
    Held,         // this copy holds the guard
    Busy,         // another copy holds it
    Unavailable,  // no lock file could be used, or locks fail: run without the guard
  };

  // Tries to take the lock named name. The lock file is opened without
  // following a link and must belong to this user; failing that in the
  // runtime folder, the private folder under the temporary folder is
  // tried, and failing that too the guard is unavailable.
  explicit InstanceLock(const std::string& name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool Held() const { return fd_ >= 0 && state_ == State::Held; }
  State state() const { return state_; }
  void Release();

  // Busy: waits until the other copy has ended and the lock is this copy's.
  // onLongWait is called once when the wait lasts longer than a moment.
  void WaitForTurn(const std::function<void()>& onLongWait);

  // $XDG_RUNTIME_DIR/<name>.lock, else FallbackPathFor(name).
  static std::string PathFor(const std::string& name);
  // <name>.lock in PrivateFolder(); empty when there is none.
  static std::string FallbackPathFor(const std::string& name);
  // The user's own folder for guards when no runtime folder is set:
  // <temp folder>/tarnwick-<uid>/, made with mode 0700 when missing. Used
  // only when it is a real folder (no link), of this user, closed to
  // everyone else, as both lstat and fstat of the opened folder show; a
  // folder that another user planted there gives an empty text.
  static std::string PrivateFolder();

 private:
  // Opens path for the lock: false when it cannot serve as one.
  bool OpenLockFile(const std::string& path);
  // Takes the lock without waiting: Held, Busy only for contention, and
  // Unavailable for any other error of flock.
  State TryLock() const;
  int fd_ = -1;
  State state_ = State::Unavailable;
};

}  // namespace tarnwick
