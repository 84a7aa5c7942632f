#include "cli/signals.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace tarnwick {
namespace {

volatile std::sig_atomic_t gStopRequests = 0;
volatile std::sig_atomic_t gStopSignal = 0;  // the signal that asked for the stop

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// Only async-signal-safe calls here: unlink, signal, raise.
void EndNow(int sig) {
  RemoveLiveTempFiles();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnBatchSignal(int sig) {
  if (sig == SIGQUIT || gStopRequests > 0) EndNow(sig);
  gStopSignal = sig;
  gStopRequests = gStopRequests + 1;
}

// Which signals the process was started with ignored, read before the first
// handler replaces what the parent left.
const bool* IgnoredAtStart() {
  static bool ignored[kSignalCount] = {};
  static bool read = false;
  if (!read) {
    for (int i = 0; i < kSignalCount; ++i) {
      struct sigaction old {};
      ignored[i] = ::sigaction(kEndingSignals[i], nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
    }
    read = true;
  }
  return ignored;
}

void Install(void (*handler)(int)) {
  const bool* ignored = IgnoredAtStart();
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes go on: the files of a stopping batch are
  // still finished whole.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i)
    if (!ignored[i]) ::sigaction(kEndingSignals[i], &action, nullptr);
}

}  // namespace

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

void InstallEndingSignals() { Install(EndNow); }

void InstallBatchSignals() { Install(OnBatchSignal); }

bool StopRequested() { return gStopRequests > 0; }

void EndByStopSignal() {
  const int sig = gStopSignal;
  if (sig == 0) return;
  std::fflush(stdout);
  RemoveLiveTempFiles();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  // Not reached while the default action ends the process.
  std::_Exit(128 + sig);
}

}  // namespace tarnwick
