// The window face of the built executable under a real X server (Xvfb):
// the screenshot mode's two pictures, and a start without parameters that
// opens the form, quits with Alt+X and leaves the configuration file.
#include <FreeImage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace tarnwick {
namespace {

// An X server of the test's own, on a fixed screen so that the window's
// place follows from the screen size. Xvfb picks a free display number
// itself and tells it through -displayfd, so that servers started at the
// same moment by other tests never pick the same one.
class OwnXvfb {
 public:
  OwnXvfb() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb keeps
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The number and a newline once the server listens; the end of the pipe
    // when it could not start.
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  OwnXvfb(const OwnXvfb&) = delete;
  OwnXvfb& operator=(const OwnXvfb&) = delete;

  // ":N", empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs the shell script with DISPLAY on a server of its own.
test::RunResult UnderXvfb(const std::string& script) {
  OwnXvfb server;
  if (server.display().empty()) return {-1, "", "Xvfb did not start"};
  return test::RunProgram("bash", {"-c", script}, {}, {"DISPLAY=" + server.display()});
}

bool HaveXvfb() { return test::RunProgram("sh", {"-c", "command -v Xvfb && command -v xdotool"}).exitCode == 0; }

class WindowFaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXvfb()) TARNWICK_SKIP_UNLESS_CI("Xvfb or xdotool missing: run scripts/setup.sh");
  }
  test::TempDir dir;
};

TEST_F(WindowFaceTest, ScreenshotModeWritesBothPictures) {
  const auto r = UnderXvfb(std::string(TARNWICK_BIN) + " -T " + dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  FIBITMAP* big = FreeImage_Load(FIF_JPEG, (dir / "tarnwick1.jpg").c_str(), 0);
  FIBITMAP* small = FreeImage_Load(FIF_JPEG, (dir / "tarnwick1x.jpg").c_str(), 0);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  // No window manager draws a frame here: the outer size is the inner one.
  const int w = static_cast<int>(FreeImage_GetWidth(big)), h = static_cast<int>(FreeImage_GetHeight(big));
  EXPECT_EQ(w, 510);
  EXPECT_EQ(h, 260);
  EXPECT_EQ(FreeImage_GetWidth(small), 180u);
  EXPECT_EQ(FreeImage_GetHeight(small), static_cast<unsigned>((180.0 * h) / w + 0.5));
  // The caption: dark text in the band that ends 35 pixels from the right
  // edge, starting 26 pixels from the bottom; the status bar is light there.
  int dark = 0, darkAbove = 0;
  for (int y = h - 26; y < h - 14; ++y)
    for (int x = w - 170; x < w - 35; ++x) {
      const test::Pixel p = test::PixelAt(big, x, y);
      if (p.r + p.g + p.b < 200) ++dark;
    }
  for (int y = h - 40; y < h - 28; ++y)
    for (int x = w - 170; x < w - 35; ++x) {
      const test::Pixel p = test::PixelAt(big, x, y);
      if (p.r + p.g + p.b < 200) ++darkAbove;
    }
  EXPECT_GT(dark, 40);
  EXPECT_EQ(darkAbove, 0);
  FreeImage_Unload(big);
  FreeImage_Unload(small);

  // A folder that does not exist: nothing is written.
  const auto none = UnderXvfb(std::string(TARNWICK_BIN) + " -T " + dir.path() + "missing/");
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_FALSE(test::Exists(dir / "missing"));
}

TEST_F(WindowFaceTest, StartWithoutParametersQuitsWithAltXAndSaves) {
  const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Lumacraft/tarnwick/config.ini";
  std::remove(config.c_str());
  // Wait for the form by its title, give it the keyboard and press Alt+X.
  // A slow start (a sanitizer build) may map the window before it takes
  // keys: Alt+X is pressed again until the program has ended, for at most
  // about a minute. A program that dies before its window shows must fail
  // the test, not leave the search waiting for ever.
  const std::string script =
      std::string(TARNWICK_BIN) +
      " & pid=$!; "
      "id=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tarnwick 2.7$' | head -1); "
      "[ -n \"$id\" ] || { kill $pid 2>/dev/null; wait $pid; echo \"no window, exit $?\"; exit 1; }; "
      "echo \"window $id\"; "
      "for i in $(seq 120); do kill -0 $pid 2>/dev/null || break; "
      "xdotool windowfocus --sync \"$id\" 2>/dev/null; "
      "xdotool key --clearmodifiers alt+x 2>/dev/null; sleep 0.5; done; "
      "wait $pid; echo \"exit $?\"";
  const auto r = UnderXvfb(script);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto lines = test::Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out << r.err;
  EXPECT_EQ(lines[0].rfind("window ", 0), 0u);
  EXPECT_EQ(lines[1], "exit 0");

  const std::string text = test::ReadFile(config);
  ASSERT_FALSE(text.empty());
  // Centred on the 1280 by 1024 screen at the stored inner size.
  for (const char* line :
       {"[Window]\r\n", "IsMaximized = 0\r\n", "Width = 510\r\n", "Height = 260\r\n", "X = 385\r\n", "Y = 382\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
}  // namespace tarnwick
