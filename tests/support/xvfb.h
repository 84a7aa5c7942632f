// An X server of a test's own, for the tests of the window face. Xvfb
// picks a free display number itself and tells it through a pipe
// (-displayfd), so that servers started at the same moment by parallel
// tests never pick the same one. The screen is fixed, so that a window's
// place follows from the screen size. The server never resets: by default
// it does when its last client leaves, and a test's xdotool calls come and
// go while the program starts, whose connection made during the reset
// fails (it then ends with its no-display line, and no window shows).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace tarnwick::test {

class Xvfb {
 public:
  explicit Xvfb(const std::vector<std::string>& options = {}) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
      std::vector<std::string> args = {
          "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
      args.insert(args.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("Xvfb", argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    // The number and a newline once the server listens; the end of the pipe
    // when it could not start.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// True when Xvfb and xdotool are installed.
inline bool HaveXvfb() { return RunProgram("sh", {"-c", "command -v Xvfb && command -v xdotool"}).exitCode == 0; }

// Runs a shell script with the display and a configuration folder of its
// own; "$BIN" is the built program.
inline RunResult OnDisplay(const std::string& display, const std::string& configHome, const std::string& script,
                           const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + configHome,
                                  "BIN=" + std::string(TARNWICK_BIN)};
  all.insert(all.end(), env.begin(), env.end());
  return RunProgram("bash", {"-c", script}, {}, all);
}

}  // namespace tarnwick::test
