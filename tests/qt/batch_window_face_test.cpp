// The batch window of the built program under a real X server (Xvfb), used
// as a person uses it: key presses and menu navigation through the server
// (xdotool), folders dragged from another program (support/drag_source)
// onto the window under the pointer, a file typed into the requester, the
// overwrite and stop questions answered by keys, and the list exported to
// read the rows' results. The outputs are compared byte for byte with the
// console batch's on the same tree. Also: the activation token of a
// second start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window_raise.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

using test::ListTree;

void ExpectSameFiles(const std::string& a, const std::string& b) {
  ASSERT_EQ(ListTree(a), ListTree(b));
  for (const std::string& name : ListTree(a)) EXPECT_TRUE(test::ReadFile(a + name) == test::ReadFile(b + name)) << name;
}

// Shell helpers of the scripts: waiting for a window by its name (a
// regular expression) to show or to go, and a drag of paths from the drag
// source onto the middle of a window, released once the window took it.
constexpr const char* kHelpers =
    "[ -n \"$TRACE\" ] && { exec 2>\"$TRACE\"; set -x; }; "
    // A search fails outright when a window goes while it looks: it is
    // asked again.
    "win() { for i in $(seq 1200); do w=$(xdotool search --onlyvisible --name \"$1\" 2>/dev/null | head -1); "
    "  [ -n \"$w\" ] && { echo $w; return 0; }; sleep 0.05; done; }; "
    "gone() { for i in $(seq 1200); do xdotool search --onlyvisible --name \"$1\" >/dev/null 2>&1 || return 0; "
    "sleep 0.05; done; return 1; }; "
    "name() { xdotool getwindowname \"$1\"; }; "
    "drag() { target=$1; shift; QT_QPA_PLATFORM=xcb \"$DRAG\" 20 20 \"$@\" > \"$WORK/drag.out\" & drag=$!; "
    "  win '^drag source$' >/dev/null; eval $(xdotool getwindowgeometry --shell \"$target\"); "
    "  cx=$((X + WIDTH / 2)); cy=$((Y + HEIGHT / 2)); "
    "  xdotool mousemove 60 60; xdotool mousedown 1; "
    "  for i in $(seq 600); do grep -q accepted \"$WORK/drag.out\" && break; "
    "    xdotool mousemove $((cx - i % 2)) $cy; sleep 0.05; done; "
    "  xdotool mouseup 1; "
    "  for i in $(seq 600); do grep -qE '^(copied|ignored)$' \"$WORK/drag.out\" && break; sleep 0.05; done; "
    "  echo \"drop: $(grep -E '^(copied|ignored)$' \"$WORK/drag.out\")\"; kill $drag; wait $drag 2>/dev/null; }; "
    // Presses F5 on the batch window until the conversion starts: a drop's
    // folder is read after the drop (the keys may meet the "Importing"
    // dialog), and an empty list only warns. A question is answered with
    // the second argument.
    "convert() { for i in $(seq 100); do xdotool windowfocus --sync \"$1\"; xdotool key F5; "
    "  for j in $(seq 40); do w=$(xdotool search --onlyvisible --name '^(Warning|Converting.*)$' 2>/dev/null "
    "    | head -1); [ -n \"$w\" ] && break; sleep 0.05; done; "
    // Without a window manager, a window opened from a drop may not count
    // as the active one yet and its keys go unheard: then the button is
    // clicked (it stands at the lower right).
    "  [ -n \"$w\" ] || { eval $(xdotool getwindowgeometry --shell \"$1\"); "
    "    xdotool mousemove $((X + WIDTH - 44)) $((Y + HEIGHT - 81)) click 1; continue; }; "
    "  [ \"$(name $w)\" = Warning ] || return 0; "
    "  xdotool windowfocus --sync $w; [ -n \"$2\" ] && { xdotool key \"$2\"; return 0; }; "
    "  xdotool key Return; gone '^Warning$'; done; }; "
    "ended() { w=$(win '^Conversion (complete|stopped)'); echo \"ended: $(name $w)\"; "
    "  xdotool windowfocus --sync $w; xdotool key Return; gone '^Conversion'; }; "
    "quit() { xdotool windowfocus --sync \"$form\"; xdotool key --clearmodifiers alt+x; wait $pid; echo \"exit $?\"; "
    "}; ";

class BatchWindowFaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveXvfb()) TARNWICK_SKIP_UNLESS_CI("Xvfb or xdotool missing: run scripts/setup.sh");
    ASSERT_FALSE(x.display().empty());
    fs::create_directories(home.path() + "Lumacraft/tarnwick");
  }
  // A configuration file with the recent output folder and further lines.
  void Config(const std::string& folder, const std::string& more = {}) {
    test::WriteFile(home.path() + "Lumacraft/tarnwick/config.ini",
                    "[General]\r\nUpdate Range = 5\r\n[File]\r\nRecent Out Folders = " + folder + "\r\n" + more);
  }
  test::RunResult Run(const std::string& script) {
    // A runtime folder of the test's own: its program's lock and raise
    // socket are not those of the test before.
    ::chmod(runtime.path().c_str(), 0700);
    return test::OnDisplay(x.display(), home.path(), std::string(kHelpers) + script,
                           {"DRAG=" + std::string(DRAG_SOURCE), "WORK=" + dir.path().substr(0, dir.path().size() - 1),
                            "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + runtime.path()});
  }

  test::Xvfb x;
  test::TempDir home;
  test::TempDir runtime;
  test::TempDir dir;
};

// Disabled for the same reason as the case below: a clean clone's run hung
// here once after the drop (a key lost without a window manager). The
// steps run offscreen in batch_window_test; run this one by hand with
// --gtest_also_run_disabled_tests.
TEST_F(BatchWindowFaceTest, DISABLED_OpenedByKeyAndMenuFedByDropAndRequesterConvertedLikeTheConsole) {
  fs::create_directories(dir / "in/sub");
  fs::create_directories(dir / "loose");
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "console");
  test::MakeJpeg(dir / "in/a.jpg", 64, 48);
  test::MakeJpeg(dir / "in/sub/b.jpg", 33, 17, 8);
  test::MakeJpeg(dir / "loose/c.jpg", 20, 20);
  test::WriteFile(dir / "out/a.tga", "older");
  Config(dir / "out/");
  const std::string script =
      "\"$BIN\" & pid=$!; form=$(win '^Tarnwick 2.7$'); "
      // F6, then Escape.
      "xdotool windowfocus --sync $form; xdotool key F6; b=$(win '^Batch Convert$'); "
      "[ -n \"$b\" ] && echo 'F6 opens it'; "
      "xdotool windowfocus --sync $b; xdotool key Escape; gone '^Batch Convert$' && echo 'Escape closes it'; "
      // The menu: Alt, to Converter, down to its second entry.
      "xdotool windowfocus --sync $form; xdotool key alt; sleep 0.3; xdotool key Right; xdotool key Down; "
      "sleep 0.3; xdotool key Down; xdotool key Return; b=$(win '^Batch Convert$'); "
      "[ -n \"$b\" ] && echo 'the menu opens it'; "
      // The folder, dragged onto the window.
      "drag $b \"$WORK/in\"; "
      // Outputs exist: the question once; No keeps them.
      "convert $b n; ended; "
      "cp \"$WORK/out/a.tga\" \"$WORK/a-after-no\"; "
      // A file typed into the requester: the context menu from the keyboard.
      "xdotool windowfocus --sync $b; xdotool key Menu; sleep 0.3; xdotool key Down Return; "
      "r=$(win '^Select Input Files$'); xdotool windowfocus --sync $r; "
      "xdotool type --delay 20 \"$WORK/loose/c.jpg\"; xdotool key Return; gone '^Select Input Files$'; "
      // Yes replaces them all.
      "convert $b y; ended; "
      "xdotool windowfocus --sync $b; xdotool key Escape; gone '^Batch Convert$'; quit";
  const auto r = Run(script);
  EXPECT_EQ(test::Lines(r.out),
            (Names{"F6 opens it", "Escape closes it", "the menu opens it", "drop: copied",
                   "ended: Conversion complete (2/2)", "ended: Conversion complete (3/3)", "exit 0"}))
      << r.out << r.err;
  EXPECT_EQ(test::ReadFile(dir / "a-after-no"), "older");
  // The loose file went straight into the output folder; the folder's kept
  // their subfolders. Byte for byte the console's outputs of the same files.
  EXPECT_EQ(ListTree(dir / "out"), (Names{"a.tga", "c.tga", "sub/b.tga"}));
  test::RunTarnwick({"--input-folder=" + dir / "in", "--recursive", "-o", dir / "console"});
  test::RunTarnwick({"-i", dir / "loose/c.jpg", "-o", dir / "console"});
  ExpectSameFiles(dir / "out/", dir / "console/");
  // Nothing new was stored: the keys of the file stay those described.
  const std::string config = test::ReadFile(home.path() + "Lumacraft/tarnwick/config.ini");
  EXPECT_EQ(config.find("Batch"), std::string::npos) << config;
}

// Disabled: without a window manager it hangs now and then (a key lost
// between the drop on the form and the questions). The same steps run
// offscreen in batch_window_test; run this one by hand with
// --gtest_also_run_disabled_tests.
TEST_F(BatchWindowFaceTest, DISABLED_FolderDroppedOnTheFormAndTheStopQuestionAnsweredBothWays) {
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "console");
  // Each file is enlarged with the slowest filter, so that a conversion
  // lasts while the keys come; more files than cores.
  const int count = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 4;
  for (int i = 0; i < count; ++i) test::MakeJpeg(dir / ("in/p" + std::to_string(100 + i) + ".jpg"), 200, 150);
  Config(dir / "out/",
         "[Transform]\r\nDo Image Resize = 1\r\nImage Width = 2400\r\nImage Height = 1800\r\n"
         "Image Resize Algorithm = 5\r\n");
  const std::string script =
      "\"$BIN\" & pid=$!; form=$(win '^Tarnwick 2.7$'); "
      "drag $form \"$WORK/in\"; b=$(win '^Batch Convert$'); [ -n \"$b\" ] && echo 'the drop opens it'; "
      // Escape while it runs asks; No goes on.
      "convert $b; w=$(win '^Converting \\('); xdotool windowfocus --sync $w; xdotool key Escape; w=$(win "
      "'^Warning$'); "
      "xdotool windowfocus --sync $w; xdotool key n; ended; "
      "echo \"outputs: $(find \"$WORK/out\" -type f | wc -l)\"; "
      // Again: Yes replaces; then Escape and Yes stops it.
      "convert $b y; w=$(win '^Converting \\('); xdotool windowfocus --sync $w; xdotool key Escape; w=$(win "
      "'^Warning$'); "
      "xdotool windowfocus --sync $w; xdotool key y; ended; "
      // The rows' results, exported: Menu, down to "Export Files...".
      "xdotool windowfocus --sync $b; xdotool key Menu; sleep 0.3; xdotool key Down Down Down Down Return; "
      "r=$(win '^Export Input Files$'); xdotool windowfocus --sync $r; "
      "xdotool type --delay 20 \"$WORK/rows.csv\"; xdotool key Return; gone '^Export Input Files$'; "
      "xdotool windowfocus --sync $b; xdotool key Escape; gone '^Batch Convert$'; quit";
  const auto r = Run(script);
  const Names lines = test::Lines(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out << r.err;
  EXPECT_EQ(lines[0], "drop: copied");
  EXPECT_EQ(lines[1], "the drop opens it");
  EXPECT_EQ(lines[2], "ended: Conversion complete (" + std::to_string(count) + "/" + std::to_string(count) + ")");
  EXPECT_EQ(lines[3], "outputs: " + std::to_string(count));
  EXPECT_EQ(lines[4].rfind("ended: Conversion stopped (", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], "exit 0");

  // The export holds every row: the first ones converted, the rest without
  // a result.
  const Names rows = test::Lines(test::ReadFile(dir / "rows.csv"));
  ASSERT_EQ(static_cast<int>(rows.size()), count);
  int ok = 0;
  for (const std::string& row : rows) ok += row.size() > 3 && row.compare(row.size() - 4, 4, ",OK\r") == 0 ? 1 : 0;
  EXPECT_GT(ok, 0);
  EXPECT_LT(ok, count);
  for (int i = 0; i < count; ++i) {
    const std::string& row = rows[static_cast<size_t>(i)];
    EXPECT_EQ(row.rfind(dir / "in/p" + std::to_string(100 + i) + ".jpg,", 0), 0u) << row;
    EXPECT_EQ(row.back() == '\r' && row.compare(row.size() - 4, 4, ",OK\r") == 0, i < ok) << row;
  }

  test::RunTarnwick({"--input-folder=" + dir / "in", "-o", dir / "console", "--width=2400", "--height=1800",
                     "--resize-algorithm=lanczos"});
  ExpectSameFiles(dir / "out/", dir / "console/");
}

// A second start hands its Wayland activation token to the open window.
TEST(RaiseRequestTest, CarriesTheActivationToken) {
  const std::string title = "Tarnwick raise " + std::to_string(::getpid());
  const int listener = ListenForRaise(title);
  ASSERT_GE(listener, 0);
  for (const char* token : {"token-from-the-compositor_1234", ""}) {
    SCOPED_TRACE(token);
    ::setenv("XDG_ACTIVATION_TOKEN", token, 1);
    if (*token == '\0') ::unsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_TRUE(RequestRaise(title));
    std::string got = "unchanged";
    EXPECT_TRUE(TakeRaiseRequests(listener, &got));
    EXPECT_EQ(got, *token == '\0' ? "unchanged" : token);
  }
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  StopListeningForRaise(listener, title);
}

}  // namespace
}  // namespace tarnwick
