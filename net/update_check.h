// The update check: one plain HTTP/1.0 GET of the update data file, whose
// body starts with the release number of the newest version (270 for 2.7),
// compared with the program's own; and the offer of a check on a schedule
// when the window face opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/product.h"
#include "core/settings.h"

struct addrinfo;

namespace tarnwick {

// The responses the check reads: the first 2048 bytes, the rest is dropped.
inline constexpr size_t kResponseBufferSize = 2048;
// How long the check waits for the response after sending its request.
inline constexpr int kUpdateWaitLimitMs = 10000;

// The parts of an "http://host[:port]/path" address. The scheme may be
// left out; the port is 80 when none is named; the path always starts
// with "/".
struct HttpAddress {
  std::string host;
  int port = 80;
  std::string path;
};
// False for an empty host, a port that is not 1 to 65535, another scheme
// than "http", or a blank or control character anywhere (it could not be
// sent as one request line).
bool SplitHttpAddress(std::string_view url, HttpAddress& out);

// The request, byte for byte: GET, Host, Accept, User-Agent and Connection
// lines, each ended by CR LF, and the empty line.
std::string ReleaseRequest(const HttpAddress& address, const std::string& userAgent);

// The release text of the bytes a server sent: the bytes up to the first
// zero byte (at most 2048), then the part between the first CR LF CR LF and
// the next one (or the end), blanks removed at both ends, and of that the
// first three characters. Empty when there is no CR LF CR LF. The status
// line and headers are not examined.
std::string ReleaseTextFromResponse(std::string_view received);

// GETs url and returns ReleaseTextFromResponse of what arrived; empty when
// the url is empty or unusable, the host does not resolve, no connection
// can be made, or nothing arrives. The connection attempt and the wait for
// the response are each bounded by waitLimitMs, so that an unreachable
// host cannot hold the window for minutes; the host-name lookup is the
// resolver's own. Blocks the calling thread meanwhile.
std::string FetchReleaseText(const std::string& url, const std::string& userAgent,
                             int waitLimitMs = kUpdateWaitLimitMs);

// The host-name lookup FetchReleaseText uses, with getaddrinfo's contract
// (its result is released with freeaddrinfo). Tests put one in place that
// answers without asking the machine's resolver; nullptr restores
// getaddrinfo. Set it while no check runs.
using ResolveHook = int (*)(const char* host, const char* service, const addrinfo* hints, addrinfo** result);
void SetResolveHook(ResolveHook hook);

// The leading decimal integer after blanks, with an optional sign; 0 when
// the text has none.
int ReleaseNumber(const std::string& releaseText);

// One check with its message box: the error box when no release number
// came back, the no-update box up to kProgramVersion, else the question
// whose Yes opens the home page.
void CheckForUpdate(const std::string& url = kUpdateUrl, int waitLimitMs = kUpdateWaitLimitMs);

// Seconds between scheduled offers for an "Update Range"; 0 for 5 (never).
int64_t UpdateInterval(int32_t updateRange);

// The offer made when the main window opens: unless "Update Range" is 5,
// when "Update Date" plus the interval is earlier than now, asks whether to
// check, runs `check` on Yes (CheckForUpdate() when `check` is empty) and
// sets "Update Date" to now whatever the answer. "Update Date" is the date
// of the last offer, so it stays as it is when no offer is due.
using UpdateCheck = std::function<void()>;
void ScheduledUpdateCheck(Settings& s, int32_t now, const UpdateCheck& check = {});

}  // namespace tarnwick
