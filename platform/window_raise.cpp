#include "platform/window_raise.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/instance_lock.h"

namespace tarnwick {
namespace {

bool Address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

std::string RaiseSocketPath(const std::string& title) {
  std::string path = InstanceLock::PathFor(WindowGuardName(title));
  if (path.empty()) return {};
  const std::string lock = ".lock";
  if (path.size() >= lock.size() && path.compare(path.size() - lock.size(), lock.size(), lock) == 0)
    path.erase(path.size() - lock.size());
  path += ".socket";
  sockaddr_un address;
  return Address(path, address) ? path : std::string();
}

bool RequestRaise(const std::string& title) {
  sockaddr_un address;
  if (!Address(RaiseSocketPath(title), address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const char request = 'R';
    sent = ::send(fd, &request, 1, MSG_NOSIGNAL) == 1;
  }
  ::close(fd);
  return sent;
}

int ListenForRaise(const std::string& title) {
  const std::string path = RaiseSocketPath(title);
  sockaddr_un address;
  if (!Address(path, address)) return -1;
  // Only a socket is taken away, never a file of another kind.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return -1;
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Only this user may connect.
  const mode_t mask = ::umask(0077);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(mask);
  if (!bound || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool TakeRaiseRequests(int listener) {
  bool any = false;
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) break;
    any = true;
    ::close(client);
  }
  return any;
}

void StopListeningForRaise(int listener, const std::string& title) {
  if (listener < 0) return;
  ::close(listener);
  const std::string path = RaiseSocketPath(title);
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace tarnwick
