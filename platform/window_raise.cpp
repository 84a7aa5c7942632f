/*
 * Runs the single-window handshake over a Unix stream socket whose path comes from the window
 * guard's lock path. A second start calls RequestRaise, which sends 'R' plus an optional
 * activation token without waiting. The running window calls ListenForRaise once,
 * TakeRaiseRequests repeatedly on its non-blocking listener, and StopListeningForRaise at the end.
 * Every socket and file call goes through the call table.
 */
#include "platform/window_raise.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/instance_lock.h"
#include "platform/system_calls.h"

namespace tarnwick {
namespace {

// The longest request, 'R' plus this many token bytes, exactly fills the reader's buffer.
constexpr size_t kMaxTokenBytes = 255;

bool Address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path must keep room for the terminating zero that memset left, so on Linux, where it holds
  // 108 bytes, a 108-byte path already fails.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

std::string RaiseSocketPath(const std::string& title) {
  std::string path = InstanceLock::PathFor(WindowGuardName(title));
  if (path.empty()) return {};
  const std::string lock = ".lock";
  // Only a trailing ".lock" is dropped, so "x.lock" becomes "x.socket"; a path without it just
  // gains ".socket".
  if (path.size() >= lock.size() && path.compare(path.size() - lock.size(), lock.size(), lock) == 0)
    path.erase(path.size() - lock.size());
  path += ".socket";
  sockaddr_un address;
  return Address(path, address) ? path : std::string();
}

bool RequestRaise(const std::string& title) {
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  const std::string activationToken = token != nullptr ? token : "";
  sockaddr_un address;
  if (!Address(RaiseSocketPath(title), address)) return false;
  const int fd = FileSystemCalls().socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (FileSystemCalls().connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // 'R', then the token, if any; its length is capped by what the
    // reader takes.
    std::string request(1, 'R');
    request.append(activationToken, 0, kMaxTokenBytes);
    // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of SIGPIPE; a partial send
    // counts as not delivered.
    sent = FileSystemCalls().send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(request.size());
  }
  FileSystemCalls().close(fd);
  return sent;
}

int ListenForRaise(const std::string& title) {
  const std::string path = RaiseSocketPath(title);
  sockaddr_un address;
  if (!Address(path, address)) return -1;
  // Only a socket is taken away, never a file of another kind.
  struct stat st {};
  if (FileSystemCalls().lstat(path.c_str(), &st) == 0) {
    // A socket owned by another user is left in place, and no listener is made.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return -1;
    FileSystemCalls().unlinkat(AT_FDCWD, path.c_str(), 0);
  }
  const int fd = FileSystemCalls().socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Only this user may connect.
  const mode_t mask = ::umask(0077);
  const bool bound = FileSystemCalls().bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(mask);
  // Backlog 4 lets a few second starts queue before the window takes them.
  if (!bound || FileSystemCalls().listen(fd, 4) != 0) {
    FileSystemCalls().close(fd);
    return -1;
  }
  return fd;
}

bool TakeRaiseRequests(int listener, std::string* activationToken) {
  bool any = false;
  for (;;) {
    const int client = FileSystemCalls().accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // On the non-blocking listener, an empty queue gives -1 (EAGAIN) and ends the loop.
    if (client < 0) break;
    any = true;
    if (activationToken != nullptr) {
      // The request follows the connection at once; a sender that says
      // nothing within a moment brings no token.
      char buffer[kMaxTokenBytes + 1];
      size_t got = 0;
      pollfd p{client, POLLIN, 0};
      // Each wait lasts up to 100 ms. Reading stops on a full buffer, on silence, or when recv
      // returns 0 because the sender closed.
      while (got < sizeof buffer && FileSystemCalls().poll(&p, 1, 100) == 1) {
        const ssize_t n = FileSystemCalls().recv(client, buffer + got, sizeof buffer - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      // 'R' alone leaves *activationToken unchanged; a later connection's token overwrites an
      // earlier one.
      if (got > 1 && buffer[0] == 'R') activationToken->assign(buffer + 1, got - 1);
    }
    FileSystemCalls().close(client);
  }
  return any;
}

void StopListeningForRaise(int listener, const std::string& title) {
  if (listener < 0) return;
  FileSystemCalls().close(listener);
  const std::string path = RaiseSocketPath(title);
  if (!path.empty()) FileSystemCalls().unlinkat(AT_FDCWD, path.c_str(), 0);
}

}  // namespace tarnwick
