#include "net/update_check.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "core/messages.h"
#include "core/text.h"
#include "net/targets.h"
#include "platform/clock.h"
#include "platform/retry.h"

namespace tarnwick {
namespace {

ResolveHook gResolveHook = nullptr;

constexpr int kPollPauseMs = 20;
constexpr int64_t kDay = 86400;

// Closes the descriptor when it leaves scope.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Milliseconds left until deadline, at least 0 and at most INT_MAX.
int Remaining(int64_t deadline) { return static_cast<int>(std::clamp<int64_t>(deadline - MonotonicMs(), 0, INT_MAX)); }

// Waits until fd is ready for `events` or the deadline passes; false on
// timeout or error.
bool WaitFor(int fd, short events, int64_t deadline) {
  pollfd p{fd, events, 0};
  // Each try waits only for what is left until the deadline.
  return RetryOnEintr([&] { return poll(&p, 1, Remaining(deadline)); }) > 0;
}

// A non-blocking TCP connection to the first address of host that accepts
// one before the deadline; an invalid socket when none does.
Socket Connect(const std::string& host, int port, int64_t deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // No AI_ADDRCONFIG: it does not count loopback as configured, so on a
  // machine with loopback only it may refuse even 127.0.0.1.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const ResolveHook resolve = gResolveHook != nullptr ? gResolveHook : &getaddrinfo;
  if (resolve(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) return Socket();
  Socket connected;
  for (const addrinfo* a = found; a != nullptr && !connected.valid(); a = a->ai_next) {
    Socket s(socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!s.valid()) continue;
    const int rc = RetryOnEintr([&] { return connect(s.fd(), a->ai_addr, a->ai_addrlen); });
    if (rc != 0) {
      if (errno != EINPROGRESS || !WaitFor(s.fd(), POLLOUT, deadline)) continue;
      int error = 0;
      socklen_t length = sizeof error;
      if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) continue;
    }
    connected = std::move(s);
  }
  freeaddrinfo(found);
  return connected;
}

// Sends every byte, however the kernel splits them, before the deadline.
bool SendAll(int fd, std::string_view bytes, int64_t deadline) {
  while (!bytes.empty()) {
    const ssize_t n = RetryOnEintr([&] { return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Bytes of the first `count` UTF-8 characters of text.
size_t CharacterBytes(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t c = 0; c < count && i < text.size(); ++c) i += Utf8LeadLength(static_cast<unsigned char>(text[i]));
  return std::min(i, text.size());
}

bool IsHttpScheme(std::string_view scheme) { return ToLower(scheme) == "http"; }

}  // namespace

bool SplitHttpAddress(std::string_view url, HttpAddress& out) {
  for (const char ch : url) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    if (!IsHttpScheme(url.substr(0, scheme))) return false;
    url.remove_prefix(scheme + 3);
  }
  const size_t slash = url.find('/');
  const std::string_view hostPort = url.substr(0, slash);
  out.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  const size_t colon = hostPort.find(':');
  out.host = std::string(hostPort.substr(0, colon));
  out.port = 80;
  if (colon != std::string_view::npos && colon + 1 < hostPort.size()) {
    const std::string_view digits = hostPort.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    out.port = static_cast<int>(ParseLeadingInteger(digits));
    if (out.port < 1 || out.port > 65535) return false;
  }
  return !out.host.empty();
}

std::string ReleaseRequest(const HttpAddress& address, const std::string& userAgent) {
  return "GET " + address.path + " HTTP/1.0\r\nHost: " + address.host + "\r\nAccept: */*\r\nUser-Agent: " + userAgent +
         "\r\nConnection: close\r\n\r\n";
}

std::string ReleaseTextFromResponse(std::string_view received) {
  std::string_view text = received.substr(0, std::min(received.size(), kResponseBufferSize));
  text = text.substr(0, text.find('\0'));
  const size_t blankLine = text.find("\r\n\r\n");
  if (blankLine == std::string_view::npos) return {};
  std::string_view body = text.substr(blankLine + 4);
  body = body.substr(0, body.find("\r\n\r\n"));
  const std::string trimmed = TrimBlanks(body);
  return trimmed.substr(0, CharacterBytes(trimmed, 3));
}

std::string FetchReleaseText(const std::string& url, const std::string& userAgent, int waitLimitMs) {
  HttpAddress address;
  if (url.empty() || !SplitHttpAddress(url, address)) return {};
  // A line break would end the User-Agent line early and smuggle in lines
  // of its own.
  if (userAgent.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return {};
  const int limit = std::max(waitLimitMs, 0);

  std::array<char, kResponseBufferSize> buffer{};
  const Socket connection = Connect(address.host, address.port, MonotonicMs() + limit);
  if (!connection.valid()) return {};
  if (!SendAll(connection.fd(), ReleaseRequest(address, userAgent), MonotonicMs() + limit)) return {};

  // The whole response must arrive within the limit after the request, so
  // that a server sending a byte now and then cannot hold the window; what
  // arrived until then is read as it stands.
  const int64_t giveUp = MonotonicMs() + limit;
  size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t n =
        RetryOnEintr([&] { return recv(connection.fd(), buffer.data() + filled, buffer.size() - filled, 0); });
    if (n > 0) {
      filled += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) break;  // the server closed the connection: the response is complete
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    if (MonotonicMs() > giveUp) break;
    pollfd p{connection.fd(), POLLIN, 0};
    poll(&p, 1, std::min(kPollPauseMs, std::max(Remaining(giveUp), 1)));
  }
  return ReleaseTextFromResponse(std::string_view(buffer.data(), filled));
}

void SetResolveHook(ResolveHook hook) { gResolveHook = hook; }

int ReleaseNumber(const std::string& releaseText) {
  const int64_t n = ParseLeadingInteger(TrimBlanks(releaseText));
  return static_cast<int>(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
}

void CheckForUpdate(const std::string& url, int waitLimitMs) {
  const int release = ReleaseNumber(FetchReleaseText(url, TitleText(kProductName, kProgramVersion), waitLimitMs));
  if (release == 0) {
    ErrorBox(Lookup("Msg", "Internet connection problems"));
  } else if (release <= kProgramVersion) {
    InformationBox(Lookup("Msg", "No Update"), Lookup("Msg", "No Update Text"));
  } else if (QuestionBox(Lookup("Msg", "New Update"), Lookup("Msg", "New Update Text")) == 1) {
    OpenTarget(HomePageTarget());
  }
}

int64_t UpdateInterval(int32_t updateRange) {
  switch (updateRange) {
    case 0:
      return kDay;
    case 1:
      return 7 * kDay;
    case 3:
      return 90 * kDay;
    case 4:
      return 180 * kDay;
    case 5:
      return 0;
    default:
      return 30 * kDay;
  }
}

void ScheduledUpdateCheck(Settings& s, int32_t now, const UpdateCheck& check) {
  if (s.updateRange == 5) return;
  // In 64 bits: a hand-edited date near the end of the 32-bit range must
  // not wrap around into the past and make every start an offer.
  if (static_cast<int64_t>(s.updateDate) + UpdateInterval(s.updateRange) >= now) return;
  if (QuestionBox(Lookup("Msg", "Check for Updates"), Lookup("Msg", "Ask check for updates")) == 1) {
    if (check) {
      check();
    } else {
      CheckForUpdate();
    }
  }
  s.updateDate = now;
}

}  // namespace tarnwick
