#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/clock.h"

namespace tarnwick {
namespace {

// A wait shorter than this goes unmentioned.
constexpr int64_t kMomentMs = 500;
constexpr useconds_t kPollUs = 20'000;

}  // namespace

std::string InstanceLock::PathFor(const std::string& title) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') {
    std::string folder(runtime);
    if (folder.back() != '/') folder += '/';
    return folder + title + ".lock";
  }
  return FallbackPathFor(title);
}

std::string InstanceLock::FallbackPathFor(const std::string& title) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder + title + "-" + std::to_string(::getuid()) + ".lock";
}

bool InstanceLock::OpenLockFile(const std::string& path) {
  // Never through a planted link, and never a file another user made (and
  // could hold for ever).
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

InstanceLock::InstanceLock(const std::string& title) {
  const std::string path = PathFor(title);
  const std::string fallback = FallbackPathFor(title);
  if (!OpenLockFile(path) && (path == fallback || !OpenLockFile(fallback))) {
    state_ = State::Unavailable;
    return;
  }
  state_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? State::Held : State::Busy;
}

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void InstanceLock::WaitForTurn(const std::function<void()>& onLongWait) {
  if (state_ != State::Busy || fd_ < 0) return;
  const int64_t start = MonotonicMs();
  bool told = false;
  // Polled rather than blocked in flock, so that the first mention comes
  // after a moment even while the wait goes on.
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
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
