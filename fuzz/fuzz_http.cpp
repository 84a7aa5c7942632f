// Any bytes as a server's response to the update check: read from memory,
// and sent by a loopback server to the real client, which must read the
// same release text; the bytes also serve as an address to split.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "net/update_check.h"

using namespace tarnwick;

namespace {

// Answers each connection with the reply set for it: reads the request up
// to its empty line, sends the reply and closes.
class LoopbackServer {
 public:
  // The zeroed address leaves the port at 0, so bind takes any free loopback port; getsockname
  // then reads the chosen port back for the URL.
  LoopbackServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      fuzz::Fail("cannot listen on 127.0.0.1");
    }
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/files/tarnwick.dat";
    // The detached thread serves forever and uses this object, so the server must live until the
    // process ends, as the static in the entry point does.
    std::thread([this] { Serve(); }).detach();
  }
  const std::string& Url() const { return url_; }
  // Serve copies the reply under the same lock from its own thread, so each connection gets the
  // whole reply that was set when its request had been read.
  void SetReply(std::string_view reply) {
    std::lock_guard<std::mutex> guard(lock_);
    reply_ = reply;
  }

 private:
  void Serve() {
    for (;;) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buf[1024];
      // Reading ends at the blank line closing the headers, after five seconds without data, or
      // when the peer closes; the request is never checked.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      std::string reply;
      {
        std::lock_guard<std::mutex> guard(lock_);
        reply = reply_;
      }
      for (size_t done = 0; done < reply.size();) {
        // Partial sends resume from done; MSG_NOSIGNAL keeps a peer that has closed from raising
        // SIGPIPE.
        const ssize_t n = send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    }
  }

  int listener_ = -1;
  std::string url_;
  std::mutex lock_;
  std::string reply_;
};

// The text parsed from memory must be at most 12 bytes, with no zero byte and no leading blank. A
// nonempty text must occur within the first kResponseBufferSize bytes, and so must a blank line.
// ReleaseNumber must give -99 to 999.
void CheckReleaseText(std::string_view received, const std::string& text) {
  if (text.size() > 12) fuzz::Fail("more than three characters", text);
  if (text.find('\0') != std::string::npos) fuzz::Fail("a zero byte in the release text");
  if (!text.empty() && (text.front() == ' ')) fuzz::Fail("a blank before the release text", text);
  const std::string_view head = received.substr(0, std::min(received.size(), kResponseBufferSize));
  if (!text.empty() && head.find(text) == std::string_view::npos) fuzz::Fail("a release text not received", text);
  if (!text.empty() && head.find("\r\n\r\n") == std::string_view::npos) fuzz::Fail("a body without an empty line");
  const int number = ReleaseNumber(text);
  if (number < -99 || number > 999) fuzz::Fail("a release number of more than three characters", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string text = ReleaseTextFromResponse(bytes);
  CheckReleaseText(bytes, text);

  HttpAddress address;
  // When the same bytes split as an address, the host must be nonempty and the path must start
  // with "/". The request must hold exactly six CR LF pairs and no other CR or LF, so no byte of
  // the address starts a line.
  if (SplitHttpAddress(bytes, address)) {
    if (address.host.empty() || address.path.empty() || address.path.front() != '/') fuzz::Fail("a bad split");
    const std::string request = ReleaseRequest(address, "Tarnwick 2.7");
    size_t lineEnds = 0;
    for (size_t at = request.find("\r\n"); at != std::string::npos; at = request.find("\r\n", at + 1)) ++lineEnds;
    const auto count = [&](char c) { return static_cast<size_t>(std::count(request.begin(), request.end(), c)); };
    if (lineEnds != 6 || count('\r') != 6 || count('\n') != 6) fuzz::Fail("a request of other lines", request);
  }

  // Built on the first input; each later input only replaces the reply, and the real client must
  // read back the text parsed above.
  static LoopbackServer server;
  server.SetReply(bytes);
  const std::string fetched = FetchReleaseText(server.Url(), "Tarnwick 2.7", 5000);
  if (fetched != text) fuzz::Fail("the client read another release text", fetched + " / " + text);
  return 0;
}
