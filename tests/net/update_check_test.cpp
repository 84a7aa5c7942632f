// The update check against scripted HTTP servers on 127.0.0.1, the reading
// of responses, the boxes of a check and the schedule of the offers.
#include "net/update_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "core/messages.h"
#include "net/targets.h"
#include "platform/clock.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

// No test asks the machine's resolver: every lookup goes through this one,
// which resolves numeric addresses (the servers on 127.0.0.1) as
// getaddrinfo does and refuses any name, as getaddrinfo refuses a name it
// cannot find, without sending a query.
std::vector<std::string> gAskedHosts;

// Each host asked for is recorded before the lookup, so a test can check how many lookups happened
// and with what name. The caller's hints are copied so that AI_NUMERICHOST is added without
// changing them.
int NumericOnlyResolve(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
  gAskedHosts.emplace_back(host);
  addrinfo numeric = *hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  return getaddrinfo(host, service, &numeric, result);
}

// The comma expression installs the hook during static initialisation, before any test body runs;
// the bool exists only to give that call a place to happen.
[[maybe_unused]] const bool kNumericOnly = (SetResolveHook(&NumericOnlyResolve), true);

const std::string kAgent = "Tarnwick 2.7";
// Every scripted server must receive this request byte for byte: HTTP/1.0, a Host header without
// the port that the URL carries, the agent string and Connection: close, ended by the empty line.
const std::string kExpectedRequest =
    "GET /files/tarnwick.dat HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\nUser-Agent: Tarnwick 2.7\r\n"
    "Connection: close\r\n\r\n";
const std::string kOk = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

struct Piece {
  int delayMs;  // before the piece is sent
  std::string bytes;
};

enum class Ending {
  Close,   // close after the pieces
  Hold,    // keep the connection open until the client closes it
  Stream,  // after the pieces, send without end until sending fails
  Slam,    // close at once after accepting, reading nothing
};

// A one-connection HTTP server on an ephemeral loopback port: reads the
// request up to its empty line, then replies as scripted.
class ScriptedServer {
 public:
  // The zeroed address binds port 0 on loopback, so the kernel picks a free port, which
  // getsockname then reads back. A backlog of 1 suffices for the single connection. Serving starts
  // on its thread at once, so Url works as soon as the constructor returns.
  ScriptedServer(std::vector<Piece> pieces, Ending ending) : pieces_(std::move(pieces)), ending_(ending) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The destructor also calls Finish, so a test that returns early does not leave the thread
  // running; calling Finish twice is harmless.
  ~ScriptedServer() { Finish(); }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/files/tarnwick.dat"; }
  // Stops waiting for a connection and waits for the thread; afterwards the
  // accessors below hold the whole exchange.
  void Finish() {
    // Setting stop_ ends Readable's polling within one 50 ms slice, so join does not wait out the
    // 10 s limit when no client ever connects.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    // Setting -1 keeps a second Finish from closing the descriptor again.
    listener_ = -1;
  }
  bool Accepted() const { return accepted_; }
  // request_ is a plain string written by the server thread, so it is read only after Finish has
  // joined that thread.
  const std::string& Request() const { return request_; }
  uint64_t Sent() const { return sent_; }

 private:
  // send may take only part of the bytes, so it loops. MSG_NOSIGNAL turns a closed peer into a
  // failed send instead of SIGPIPE. sent_ counts every byte accepted, and the Stream check reads
  // it afterwards.
  bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
      sent_ += static_cast<uint64_t>(n);
    }
    return true;
  }

  // Waits up to 10 s for fd to become readable; false on timeout or stop.
  bool Readable(int fd) {
    // Polls in 50 ms slices rather than once for 10 s so that a stop is noticed promptly, at most
    // 200 slices in all.
    for (int waited = 0; waited < 10000 && !stop_; waited += 50) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  void Serve() {
    // accept is tried only once the listener is readable, so a client that never connects leaves
    // the thread free to end on timeout or stop.
    if (!Readable(listener_)) return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    accepted_ = true;
    if (ending_ == Ending::Slam) {
      close(fd);
      return;
    }
    char buf[4096];
    // Reads until the request holds CRLF CRLF, the end of the headers. Bytes after it in the same
    // read are kept too, and a closed or silent client ends the loop early.
    while (request_.find("\r\n\r\n") == std::string::npos && Readable(fd)) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request_.append(buf, static_cast<size_t>(n));
    }
    // open records whether every send succeeded; once one fails, the remaining pieces and the
    // Stream and Hold endings are skipped.
    bool open = true;
    for (const Piece& piece : pieces_) {
      if (piece.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(piece.delayMs));
      if (!(open = SendAll(fd, piece.bytes))) break;
    }
    if (open && ending_ == Ending::Stream) {
      const std::string chunk(65536, 'x');
      // The 1 GiB cap bounds the loop if the client keeps reading; the test expects the client's
      // close to end it long before that.
      while (sent_ < (uint64_t{1} << 30) && SendAll(fd, chunk)) {
      }
    }
    if (open && ending_ == Ending::Hold) {
      // Drains until the client closes or 10 s pass without data, so in the Hold cases the
      // client's own wait limit, not the server, ends the exchange.
      while (Readable(fd) && recv(fd, buf, sizeof buf, 0) > 0) {
      }
    }
    close(fd);
  }

  std::vector<Piece> pieces_;
  Ending ending_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> accepted_{false};
  std::string request_;
  std::atomic<uint64_t> sent_{0};
};

std::vector<Piece> Whole(const std::string& bytes) { return {{0, bytes}}; }

// One piece per byte, each after everyMs, so the client sees the response arrive across many
// separate reads.
std::vector<Piece> Trickle(const std::string& bytes, int everyMs) {
  std::vector<Piece> pieces;
  for (const char c : bytes) pieces.push_back({everyMs, std::string(1, c)});
  return pieces;
}

// Bytes of a fixed pseudo-random sequence, zero bytes included, that hold
// no CR and so no empty line.
std::string Garbage(size_t size) {
  std::string bytes;
  uint32_t state = 12345;
  // A linear congruential step whose top byte becomes the next character. Carriage returns are
  // dropped, so the bytes can never hold the CRLF CRLF the client looks for. The fixed seed gives
  // the same sequence on every run.
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    const char c = static_cast<char>(state >> 24);
    if (c != '\r') bytes += c;
  }
  return bytes;
}

// ReleaseTextFromResponse looks only at the first 2048 bytes. The body starts after the first CRLF
// CRLF and ends at a line break, a zero byte or that limit. Leading blanks are skipped, and at
// most three characters are kept, counted as UTF-8 characters rather than bytes. The status line
// plays no part.
TEST(ReleaseTextTest, BodyOfTheFirstBufferFull) {
  // Headers that put the body at byte `at` of the response.
  const auto bodyAt = [](size_t at, const std::string& body) {
    const std::string head = "HTTP/1.0 200 OK\r\nX-Pad: ";
    // The padding makes the header block, with its closing four bytes, exactly `at` bytes long.
    // For 2046 the body starts at index 2046, so only "27" fits below 2048.
    return head + std::string(at - head.size() - 4, 'p') + "\r\n\r\n" + body;
  };
  struct Case {
    const char* what;
    std::string response;
    std::string text;
  } const cases[] = {
      {"line break after the number", kOk + "271\r\n", "271"},
      {"blanks before", kOk + "  272 beta", "272"},
      {"decimal point", kOk + "2.8", "2.8"},
      {"status ignored", "HTTP/1.0 404 Not Found\r\n\r\n404 page", "404"},
      {"body ends at the next empty line", kOk + " 5\r\n\r\n271", "5"},
      {"three characters, not bytes",
       kOk + "\xC3\xA9\xC3\xA9\xC3\xA9"
             "1",
       "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"a character cut by the end", kOk + "\xE2\x82", "\xE2\x82"},
      {"empty body", kOk, ""},
      {"no empty line", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n271", ""},
      {"LF only", "HTTP/1.0 200 OK\n\n271", ""},
      {"zero byte before the empty line", std::string("HTTP/1.0 200 OK\0\r\n\r\n271", 22), ""},
      {"zero byte in the body",
       kOk + std::string("2\0"
                         "71",
                         4),
       "2"},
      {"body within 2048 bytes", bodyAt(2045, "271") + std::string(3000, 'z'), "271"},
      {"body cut at 2048 bytes", bodyAt(2046, "271"), "27"},
      {"empty line beyond 2048 bytes", bodyAt(2100, "271"), ""},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReleaseTextFromResponse(c.response), c.text) << c.what;
}

TEST(ReleaseTextTest, ReleaseNumbers) {
  struct Case {
    const char* text;
    int number;
  } const cases[] = {{"271", 271}, {"2.8", 2},   {"  27", 27},
                     {"+27", 27},  {"-12", -12}, {"abc", 0},
                     {"", 0},      {"\t27", 0},  {"99999999999999999999", INT_MAX}};
  // Spaces and a sign before the digits are accepted, reading stops at the first non-digit (2.8
  // gives 2), a tab before the digits gives 0, and a value too large for an int is clamped to
  // INT_MAX.
  for (const Case& c : cases) EXPECT_EQ(ReleaseNumber(c.text), c.number) << c.text;
}

// SplitHttpAddress takes an optional http scheme in either case, a host, and an optional port from
// 1 to 65535; an empty port after the colon means 80. The path defaults to /. It refuses other
// schemes, an empty host, a port with non-digits, and a path holding a space or a line break, so a
// URL cannot add lines to the request.
TEST(HttpAddressTest, SplitsAndRefuses) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* path;
  } const cases[] = {
      {"http://update.lumacraft.example/files/tarnwick.dat", true, "update.lumacraft.example", 80,
       "/files/tarnwick.dat"},
      {"HTTP://h:8080/a/b?c=1", true, "h", 8080, "/a/b?c=1"},
      {"h", true, "h", 80, "/"},
      {"h:/x", true, "h", 80, "/x"},
      {"h:65535", true, "h", 65535, "/"},
      {"h:0", false, "", 0, ""},
      {"h:65536", false, "", 0, ""},
      {"h:12a/", false, "", 0, ""},
      {"https://h/", false, "", 0, ""},
      {"://h/", false, "", 0, ""},
      {"http:///x", false, "", 0, ""},
      {"", false, "", 0, ""},
      {"h/a b", false, "", 0, ""},
      {"h/a\r\nX-Extra: 1", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    HttpAddress a;
    ASSERT_EQ(SplitHttpAddress(c.url, a), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
    EXPECT_EQ(a.path, c.path) << c.url;
  }
  HttpAddress a;
  // The built-in update address must itself pass the split, and the request built from it is
  // checked byte for byte.
  ASSERT_TRUE(SplitHttpAddress(kUpdateUrl, a));
  EXPECT_EQ(ReleaseRequest(a, kAgent),
            "GET /files/tarnwick.dat HTTP/1.0\r\nHost: update.lumacraft.example\r\nAccept: */*\r\n"
            "User-Agent: Tarnwick 2.7\r\nConnection: close\r\n\r\n");
}

TEST(FetchReleaseTextTest, ResponsesAsServersSendThem) {
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    Ending ending;
    int waitLimitMs;
    std::string text;
  } const cases[] = {
      {"whole", Whole(kOk + "271\r\n"), Ending::Close, 10000, "271"},
      {"several pieces",
       {{0, "HTTP/1.0 2"}, {40, "00 OK\r\n\r"}, {40, "\n2"}, {40, "71"}},
       Ending::Close,
       10000,
       "271"},
      {"a byte every 19 ms", Trickle("HTTP/1.0 200 OK\r\n\r\n 269\r\n", 19), Ending::Close, 10000, "269"},
      {"status 404", Whole("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n404 Not Found"), Ending::Close,
       10000, "404"},
      {"longer than the buffer", Whole("HTTP/1.0 200 OK\r\n\r\n272" + std::string(5000, 'y')), Ending::Close, 10000,
       "272"},
      {"a gigabyte", Whole(kOk + "273"), Ending::Stream, 10000, "273"},
      {"garbage", Whole(Garbage(1500)), Ending::Close, 10000, ""},
      {"closed in the headers", Whole("HTTP/1.0 200 OK\r\nConte"), Ending::Close, 10000, ""},
      {"closed at once", {}, Ending::Slam, 10000, ""},
      {"nothing sent", {}, Ending::Hold, 300, ""},
      {"part sent, then silence", Whole(kOk + "27"), Ending::Hold, 300, "27"},
  };
  for (const Case& c : cases) {
    ScriptedServer server(c.pieces, c.ending);
    const int64_t start = MonotonicMs();
    // The wait limit is 10 s where the server ends the exchange itself and 300 ms where it holds
    // the connection silent.
    EXPECT_EQ(FetchReleaseText(server.Url(), kAgent, c.waitLimitMs), c.text) << c.what;
    const int64_t took = MonotonicMs() - start;
    server.Finish();
    EXPECT_TRUE(server.Accepted()) << c.what;
    // A slammed connection is closed before the request is read, so there is nothing to compare.
    if (c.ending != Ending::Slam) {
      EXPECT_EQ(server.Request(), kExpectedRequest) << c.what;
    }
    // The client stops reading at 2048 bytes and closes, which stops the server.
    if (c.ending == Ending::Stream) {
      EXPECT_LT(server.Sent(), uint64_t{1} << 30) << c.what;
    }
    // A shortened limit is honoured.
    if (c.waitLimitMs < 1000) {
      EXPECT_LT(took, 5000) << c.what;
    }
  }
}

TEST(FetchReleaseTextTest, NoConnectionGivesAnEmptyText) {
  // A port that is bound but not listening refuses connections.
  const int reserved = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(reserved, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/files/tarnwick.dat";
  // The socket is closed only after the fetch, so the port stays bound and cannot start listening
  // for someone else in between.
  EXPECT_EQ(FetchReleaseText(refused, kAgent, 2000), "");
  close(reserved);

  // A host that does not resolve; the address is asked for once, and by name.
  gAskedHosts.clear();
  EXPECT_EQ(FetchReleaseText("http://tarnwick-update.invalid/files/tarnwick.dat", kAgent, 2000), "");
  // Under the numeric-only hook the name fails; the list shows exactly one lookup, made with the
  // bare host and no port or path.
  EXPECT_EQ(gAskedHosts, std::vector<std::string>{"tarnwick-update.invalid"});
  EXPECT_EQ(FetchReleaseText("", kAgent, 2000), "");
}

TEST(FetchReleaseTextTest, UnansweredConnectionAttemptHonoursTheLimit) {
  // A listener whose accept queue is full drops further connection
  // attempts, as a host behind a black hole would.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A backlog of 0 plus three nonblocking connects fill the accept queue. The 100 ms sleep lets
  // the kernel settle them before the fetch, whose own attempt then gets no answer until its 300
  // ms limit ends it.
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/files/tarnwick.dat";
  const int64_t start = MonotonicMs();
  EXPECT_EQ(FetchReleaseText(url, kAgent, 300), "");
  // 5 s sits far above the 300 ms limit, so this fails only when the limit is not applied, not on
  // a slow machine.
  EXPECT_LT(MonotonicMs() - start, 5000);
  for (const int fd : fillers) close(fd);
  close(listener);
}

TEST(FetchReleaseTextTest, UnsafeRequestsAreNotSent) {
  ScriptedServer server(Whole(kOk + "271"), Ending::Close);
  // A line break in the agent or a space in the URL makes the fetch give up before connecting, so
  // the server never accepts.
  EXPECT_EQ(FetchReleaseText(server.Url(), "Tarnwick\r\nX-Extra: 1", 2000), "");
  EXPECT_EQ(FetchReleaseText(server.Url() + " x", kAgent, 2000), "");
  server.Finish();
  EXPECT_FALSE(server.Accepted());
}

// Records every box as "kind:title:text" and answers questions from a list.
class BoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildCatalogue();
    // Each box is recorded as a kind letter, title and text. A question takes the next queued
    // answer, or 0 once the queue is empty; every other kind returns 1.
    SetBoxPresenter([this](BoxKind kind, const std::string& title, const std::string& text) {
      static const char* const kKinds[] = {"W", "E", "I", "Q"};
      boxes_.push_back(std::string(kKinds[static_cast<int>(kind)]) + ":" + title + ":" + text);
      if (kind != BoxKind::Question) return 1;
      const int answer = answers_.empty() ? 0 : answers_.front();
      if (!answers_.empty()) answers_.erase(answers_.begin());
      return answer;
    });
    // Opening a link is recorded instead of launching anything.
    SetShellOpen([this](const std::string& target) { opened_.push_back(target); });
  }
  // Both hooks are cleared so that nothing calls into this fixture after it is destroyed.
  void TearDown() override {
    SetBoxPresenter(nullptr);
    SetShellOpen(nullptr);
  }

  std::vector<int> answers_;
  std::vector<std::string> boxes_;
  std::vector<std::string> opened_;
};

const std::string kErrorBox = "E:Error:Internet connection problems!";
const std::string kNoUpdateBox =
    "I:No Update:There is no update of Tarnwick yet. You're using the most recent version.";
const std::string kNewUpdateBox =
    "Q:New Update:A new version of Tarnwick is available! Are you ready to download it right now?";
const std::string kOfferBox = "Q:Check for Updates:Do you want to check for updates?";

TEST_F(BoxesTest, EachBodyGivesItsBox) {
  struct Case {
    std::string response;
    int answer;
    std::string box;
    std::vector<std::string> opened;
  } const cases[] = {
      {kOk + "271\r\n", 1, kNewUpdateBox, {"http://www.lumacraft.example/tarnwick/"}},
      {kOk + "271\r\n", 0, kNewUpdateBox, {}},
      {kOk + "  272 beta", 0, kNewUpdateBox, {}},
      {kOk + "270", 1, kNoUpdateBox, {}},
      {kOk + "269", 1, kNoUpdateBox, {}},
      {kOk + "2.8", 1, kNoUpdateBox, {}},
      {"HTTP/1.0 404 Not Found\r\n\r\n404 Not Found", 0, kNewUpdateBox, {}},
      {kOk + "abc", 1, kErrorBox, {}},
      {kOk, 1, kErrorBox, {}},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    opened_.clear();
    answers_ = {c.answer};
    ScriptedServer server(Whole(c.response), Ending::Close);
    CheckForUpdate(server.Url(), 5000);
    server.Finish();
    EXPECT_EQ(boxes_, std::vector<std::string>{c.box}) << c.response;
    EXPECT_EQ(opened_, c.opened) << c.response;
    EXPECT_EQ(server.Request(), kExpectedRequest) << c.response;
  }
}

// A server that never answers runs out the 300 ms limit, and the empty text brings the error box.
TEST_F(BoxesTest, SilentServerGivesTheErrorBox) {
  ScriptedServer server({}, Ending::Hold);
  CheckForUpdate(server.Url(), 300);
  server.Finish();
  EXPECT_EQ(boxes_, std::vector<std::string>{kErrorBox});
}

constexpr int32_t kNow = 1780000000;
// Seconds in a day; now and updateDate are counted in seconds.
constexpr int32_t kDay = 86400;

// updateRange picks the interval: 0 a day, 1 a week, 2 thirty days, 3 ninety, 4 one hundred and
// eighty, and 17 or -1 a month. 5 never offers, even for the earliest dates. The offer appears
// only when updateDate plus the interval is strictly earlier than now, and a sum beyond 32 bits
// does not count as past.
TEST_F(BoxesTest, ScheduleAsksOnceTheIntervalHasPassed) {
  struct Case {
    int32_t range;
    int32_t date;
    int answer;
    bool asked;
  } const cases[] = {
      {1, kNow - 6 * kDay, 1, false},
      {1, kNow - 8 * kDay, 0, true},
      {1, kNow - 8 * kDay, 1, true},
      {0, kNow - kDay, 1, false},  // exactly one interval is not yet earlier than now
      {0, kNow - kDay - 1, 1, true},
      {2, kNow - 29 * kDay, 1, false},
      {2, kNow - 31 * kDay, 1, true},
      {3, kNow - 89 * kDay, 1, false},
      {3, kNow - 91 * kDay, 1, true},
      {4, kNow - 179 * kDay, 1, false},
      {4, kNow - 181 * kDay, 1, true},
      {17, kNow - 29 * kDay, 1, false},  // any other range counts as a month
      {-1, kNow - 31 * kDay, 1, true},
      {5, 0, 1, false},
      {5, INT32_MIN, 1, false},
      {2, INT32_MAX - 100, 1, false},  // a date plus a month beyond 32 bits is not in the past
      {2, INT32_MIN, 0, true},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    answers_ = {c.answer};
    Settings s;
    Defaults(s, false, {1920, 1080}, kNow);
    s.updateRange = c.range;
    s.updateDate = c.date;
    int checks = 0;
    // The callback stands for the check itself, so counting its calls shows whether a Yes led to
    // it.
    ScheduledUpdateCheck(s, kNow, [&] { ++checks; });
    const std::string what = "range " + std::to_string(c.range) + ", date " + std::to_string(c.date);
    EXPECT_EQ(boxes_, c.asked ? std::vector<std::string>{kOfferBox} : std::vector<std::string>{}) << what;
    EXPECT_EQ(checks, c.asked && c.answer == 1 ? 1 : 0) << what;
    // updateDate moves to now whenever the offer was shown, whatever the answer, and stays put
    // otherwise.
    EXPECT_EQ(s.updateDate, c.asked ? kNow : c.date) << what;
  }
}

TEST_F(BoxesTest, FirstStartOffersOneMonthLater) {
  test::TempDir dir;
  Settings s;
  // A missing file makes LoadConfig return false after filling defaults: the date is now and the
  // range is monthly.
  ASSERT_FALSE(LoadConfig(s, dir / "config.ini", {1920, 1080}, kNow));
  ASSERT_EQ(s.updateDate, kNow);
  ASSERT_EQ(s.updateRange, 2);
  int checks = 0;
  ScheduledUpdateCheck(s, kNow + 30 * kDay, [&] { ++checks; });
  EXPECT_TRUE(boxes_.empty());
  answers_ = {0};
  // Thirty days exactly is not yet due, but one second more is. Declining still moves the date
  // forward and runs no check.
  ScheduledUpdateCheck(s, kNow + 30 * kDay + 1, [&] { ++checks; });
  EXPECT_EQ(boxes_, std::vector<std::string>{kOfferBox});
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(s.updateDate, kNow + 30 * kDay + 1);
}

TEST_F(BoxesTest, YesToTheOfferRunsTheCheck) {
  ScriptedServer server(Whole(kOk + "271"), Ending::Close);
  Settings s;
  Defaults(s, false, {1920, 1080}, kNow - 31 * kDay);
  // A default date 31 days back makes the offer due. Two Yes answers accept the offer and then the
  // download, so both boxes appear and the site is opened once.
  answers_ = {1, 1};
  ScheduledUpdateCheck(s, kNow, [&] { CheckForUpdate(server.Url(), 5000); });
  server.Finish();
  EXPECT_EQ(boxes_, (std::vector<std::string>{kOfferBox, kNewUpdateBox}));
  EXPECT_EQ(opened_, std::vector<std::string>{"http://www.lumacraft.example/tarnwick/"});
  EXPECT_EQ(s.updateDate, kNow);
}

}  // namespace
}  // namespace tarnwick
