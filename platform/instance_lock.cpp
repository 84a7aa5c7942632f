#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/retry.h"
#include "platform/system_calls.h"

namespace tarnwick {
namespace {

// A wait shorter than this goes unmentioned.
constexpr int64_t kMomentMs = 500;
constexpr useconds_t kPollUs = 20'000;

}  // namespace

std::string ConsoleGuardName(const std::string& title) { return title; }
std::string WindowGuardName(const std::string& title) { return title + " window"; }

std::string InstanceLock::PathFor(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') {
    std::string folder(runtime);
    if (folder.back() != '/') folder += '/';
    return folder + name + ".lock";
  }
  return FallbackPathFor(name);
}

std::string InstanceLock::FallbackPathFor(const std::string& name) {
  const std::string folder = PrivateFolder();
  return folder.empty() ? std::string() : folder + name + ".lock";
}

std::string InstanceLock::PrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  folder += "tarnwick-" + std::to_string(::geteuid());
  FileSystemCalls().mkdir(folder.c_str(), 0700);
  // The name may be anyone's: it must be this user's own folder, and the
  // folder opened must be the one looked at.
  const auto own = [](const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); };
  struct stat named {
  }, opened{};
  if (FileSystemCalls().lstat(folder.c_str(), &named) != 0 || !own(named)) return {};
  const int fd = FileSystemCalls().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return {};
  bool usable = FileSystemCalls().fstat(fd, &opened) == 0 && own(opened) && opened.st_dev == named.st_dev &&
                opened.st_ino == named.st_ino;
  // A folder of this user's that others may enter is closed to them again;
  // only this user (or root) can have made it.
  if (usable && (opened.st_mode & 077) != 0) usable = FileSystemCalls().fchmod(fd, 0700) == 0;
  FileSystemCalls().close(fd);
  return usable ? folder + "/" : std::string();
}

bool InstanceLock::OpenLockFile(const std::string& path) {
  if (path.empty()) return false;
  // Never through a planted link, and never a file another user made (and
  // could hold for ever).
  const int fd = FileSystemCalls().open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  if (FileSystemCalls().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    FileSystemCalls().close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

InstanceLock::InstanceLock(const std::string& name) {
  const std::string path = PathFor(name);
  if (!OpenLockFile(path)) {
    const std::string fallback = FallbackPathFor(name);
    if (path == fallback || !OpenLockFile(fallback)) {
      state_ = State::Unavailable;
      return;
    }
  }
  state_ = TryLock();
}

InstanceLock::State InstanceLock::TryLock() const {
  if (RetryOnEintr([&] { return FileSystemCalls().flock(fd_, LOCK_EX | LOCK_NB); }) == 0) return State::Held;
  return errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
}

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  if (fd_ >= 0) FileSystemCalls().close(fd_);
  fd_ = -1;
}

void InstanceLock::WaitForTurn(const std::function<void()>& onLongWait) {
  if (state_ != State::Busy || fd_ < 0) return;
  const int64_t start = MonotonicMs();
  bool told = false;
  // Polled rather than blocked in flock, so that the first mention comes
  // after a moment even while the wait goes on.
  for (State now; (now = TryLock()) != State::Held;) {
    if (now == State::Unavailable) {
      state_ = State::Unavailable;
      return;
    }
    if (!told && MonotonicMs() - start >= kMomentMs) {
      told = true;
      if (onLongWait) onLongWait();
    }
    ::usleep(kPollUs);
  }
  state_ = State::Held;
}

}  // namespace tarnwick
