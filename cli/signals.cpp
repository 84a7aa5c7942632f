#include "cli/signals.h"

#include <signal.h>

#include <csignal>

#include "platform/files.h"

namespace tarnwick {
namespace {

volatile std::sig_atomic_t gStopRequests = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only async-signal-safe calls here: unlink, signal, raise.
void EndNow(int sig) {
  RemoveLiveTempFiles();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnBatchSignal(int sig) {
  if (sig == SIGQUIT || gStopRequests > 0) EndNow(sig);
  gStopRequests = gStopRequests + 1;
}

void Install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes go on: the files of a stopping batch are
  // still finished whole.
  action.sa_flags = SA_RESTART;
  for (int sig : kEndingSignals) ::sigaction(sig, &action, nullptr);
}

}  // namespace

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

void InstallEndingSignals() { Install(EndNow); }

void InstallBatchSignals() { Install(OnBatchSignal); }

bool StopRequested() { return gStopRequests > 0; }

}  // namespace tarnwick
