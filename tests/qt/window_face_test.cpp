// The window face of the built executable under a real X server (Xvfb):
// the screenshot mode's two pictures, a start without parameters that
// opens the form, quits with Alt+X and leaves the configuration file,
// starts on a server with no other client, in a Wayland session without
// a compositor and with one, and a second start that brings the form to the
// front.
#include <FreeImage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/xvfb.h"

namespace tarnwick {
namespace {

using test::HaveXvfb;
using test::OnDisplay;
using test::Xvfb;

// Runs the shell script with DISPLAY on a server of its own.
test::RunResult UnderXvfb(const std::string& script) {
  Xvfb server;
  if (server.display().empty()) return {-1, "", "Xvfb did not start"};
  return test::RunProgram("bash", {"-c", script}, {}, {"DISPLAY=" + server.display()});
}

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

// Starts the form, waits for its window and quits it with Alt+X; prints
// "window", then "exit <status>".
constexpr const char* kStartAndQuit =
    "\"$BIN\" & pid=$!; "
    // Qt has connected once the configuration folder exists; no other
    // client of the server may come before.
    "for i in $(seq 1200); do [ -d \"$XDG_CONFIG_HOME/Lumacraft/tarnwick\" ] && break; "
    "kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
    "id=$(kill -0 $pid 2>/dev/null && timeout 60 xdotool search --sync --onlyvisible --name '^Tarnwick 2.7$' | head "
    "-1); "
    "[ -n \"$id\" ] && echo window; "
    "for i in $(seq 120); do kill -0 $pid 2>/dev/null || break; "
    "xdotool windowfocus --sync \"$id\" 2>/dev/null; "
    "xdotool key --clearmodifiers alt+x 2>/dev/null; sleep 0.5; done; "
    "wait $pid; echo \"exit $?\"";

TEST_F(WindowFaceTest, StartsWhenItIsTheServersOnlyClient) {
  // "-terminate": the server ends as soon as its last client leaves, so a
  // display check that connects and leaves before Qt connects ends it.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    Xvfb x({"-terminate"});
    ASSERT_FALSE(x.display().empty());
    test::TempDir home;
    const auto r = OnDisplay(x.display(), home.path(), kStartAndQuit, {"WAYLAND_DISPLAY="});
    EXPECT_EQ(test::Lines(r.out), (std::vector<std::string>{"window", "exit 0"})) << r.out << r.err;
  }
}

TEST_F(WindowFaceTest, WaylandWithoutACompositor) {
  const std::string noDisplay =
      "Tarnwick: no display to open the window on (is DISPLAY set?). Use \"tarnwick -i FILE\" to convert from the "
      "console, \"tarnwick -h\" for help.\n";
  // No X server either: the line, never an abort; also when Wayland is
  // asked for by name.
  for (const char* platform : {"", "wayland", "wayland;xcb"}) {
    SCOPED_TRACE(platform);
    const auto r = test::RunTarnwick(
        {}, {}, {"DISPLAY=", "WAYLAND_DISPLAY=wayland-tarnwick-none", std::string("QT_QPA_PLATFORM=") + platform});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, noDisplay);
  }
  // With an X server: the window opens there.
  Xvfb x;
  ASSERT_FALSE(x.display().empty());
  test::TempDir home;
  const auto r =
      OnDisplay(x.display(), home.path(), kStartAndQuit, {"WAYLAND_DISPLAY=wayland-tarnwick-none", "QT_QPA_PLATFORM="});
  EXPECT_EQ(test::Lines(r.out), (std::vector<std::string>{"window", "exit 0"})) << r.out << r.err;
}

// A Wayland session: a compositor (weston, shown in an X window of the
// test's server, so that the keys come through that server) places the
// form where it likes and tells the program nothing true about where.
// Quitting keeps the place that was loaded, so that the next start on X11
// puts the form where it stood before, not off the screen.
TEST_F(WindowFaceTest, OnWaylandTheStoredPlaceStaysAsLoaded) {
  if (test::RunProgram("sh", {"-c", "command -v weston"}).exitCode != 0)
    TARNWICK_SKIP_UNLESS_CI("weston missing: run scripts/setup.sh");
  Xvfb x;
  ASSERT_FALSE(x.display().empty());
  test::TempDir home;
  ASSERT_EQ(test::RunProgram("mkdir", {"-p", home / "Lumacraft/tarnwick"}).exitCode, 0);
  test::WriteFile(home / "Lumacraft/tarnwick/config.ini",
                  "[Window]\r\nIsMaximized = 0\r\nWidth = 510\r\nHeight = 260\r\nX = 100\r\nY = 120\r\n");
  // The form opens on the compositor only (no DISPLAY of its own), and
  // the compositor gives a newly mapped window the keyboard.
  const std::string script =
      "socket=wayland-tarnwick-$$; "
      "weston --backend=x11-backend.so --socket=$socket --use-pixman --no-config --width=800 --height=600 "
      ">/dev/null 2>&1 & compositor=$!; "
      "for i in $(seq 400); do [ -S \"$XDG_RUNTIME_DIR/$socket\" ] && break; sleep 0.05; done; "
      "id=$(timeout 60 xdotool search --sync --class '^Weston Compositor$' | head -1); "
      "[ -n \"$id\" ] || { kill $compositor; echo 'no compositor'; exit 1; }; "
      "DISPLAY= WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM= \"$BIN\" & pid=$!; "
      "for i in $(seq 1200); do [ -d \"$XDG_CONFIG_HOME/Lumacraft/tarnwick\" ] && break; sleep 0.05; done; "
      "for i in $(seq 120); do kill -0 $pid 2>/dev/null || break; "
      "xdotool windowfocus --sync \"$id\" 2>/dev/null; "
      "xdotool key --clearmodifiers alt+x 2>/dev/null; sleep 0.5; done; "
      "wait $pid; echo \"exit $?\"; kill $compositor; wait $compositor";
  const auto r = OnDisplay(x.display(), home.path(), script);
  ASSERT_EQ(test::Lines(r.out), (std::vector<std::string>{"exit 0"})) << r.out << r.err;
  const std::string text = test::ReadFile(home / "Lumacraft/tarnwick/config.ini");
  for (const char* line :
       {"[Window]\r\n", "IsMaximized = 0\r\n", "Width = 510\r\n", "Height = 260\r\n", "X = 100\r\n", "Y = 120\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(WindowFaceTest, SecondStartBringsTheOpenWindowToTheFront) {
  // Whatever the second start names (nothing, a bare file name, an option
  // it does not know), it would open the form: the open one comes forward.
  for (const char* args : {"", "photo.jpg", "--no-such-option"}) {
    SCOPED_TRACE(args);
    Xvfb x;
    ASSERT_FALSE(x.display().empty());
    test::TempDir home;
    // Another window opens over the form; a second start ends at once (exit
    // 0, nothing printed) and the form stands over the other window again.
    // The root window lists its children from the top one down.
    const std::string script =
        "top() { xwininfo -root -children | grep -oE '\"(Tarnwick 2.7|other)\"' | head -1; }; "
        "\"$BIN\" & pid=$!; "
        "id=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tarnwick 2.7$' | head -1); "
        "[ -n \"$id\" ] || { kill $pid; echo 'no window'; exit 1; }; "
        "xev -geometry 600x400+400+400 -name other >/dev/null & other=$!; "
        "timeout 60 xdotool search --sync --onlyvisible --name '^other$' >/dev/null; "
        "echo \"top: $(top)\"; "
        "out=$(\"$BIN\" $ARGS); echo \"second start: exit $? '$out'\"; "
        "for i in $(seq 200); do [ \"$(top)\" = '\"Tarnwick 2.7\"' ] && break; sleep 0.05; done; "
        "echo \"top: $(top)\"; "
        "kill $other; "
        "for i in $(seq 120); do kill -0 $pid 2>/dev/null || break; "
        "xdotool windowfocus --sync \"$id\" 2>/dev/null; "
        "xdotool key --clearmodifiers alt+x 2>/dev/null; sleep 0.5; done; "
        "wait $pid; echo \"exit $?\"";
    const auto r = OnDisplay(x.display(), home.path(), script, {std::string("ARGS=") + args});
    EXPECT_EQ(test::Lines(r.out), (std::vector<std::string>{"top: \"other\"", "second start: exit 0 ''",
                                                            "top: \"Tarnwick 2.7\"", "exit 0"}))
        << r.out << r.err;
  }
}

TEST_F(WindowFaceTest, ScreenshotsReplacePlantedLinksNotTheirTargets) {
  // A shared folder where someone planted the pictures' names as links to
  // a file of the victim's.
  test::TempDir victim;
  const std::string precious = victim / "precious";
  test::WriteFile(precious, "keep me");
  ASSERT_EQ(::chmod(precious.c_str(), 0600), 0);
  for (const char* name : {"tarnwick1.jpg", "tarnwick1x.jpg"})
    ASSERT_EQ(::symlink(precious.c_str(), (dir / name).c_str()), 0);
  Xvfb x;
  ASSERT_FALSE(x.display().empty());
  test::TempDir home;
  const auto r = OnDisplay(x.display(), home.path(), "\"$BIN\" -T " + dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::ReadFile(precious), "keep me");
  for (const char* name : {"tarnwick1.jpg", "tarnwick1x.jpg"}) {
    struct stat st {};
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    FIBITMAP* picture = FreeImage_Load(FIF_JPEG, (dir / name).c_str(), 0);
    EXPECT_NE(picture, nullptr) << name;
    if (picture != nullptr) FreeImage_Unload(picture);
  }
  EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"tarnwick1.jpg", "tarnwick1x.jpg"}));
}

}  // namespace
}  // namespace tarnwick
