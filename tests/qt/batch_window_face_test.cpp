// The batch window of the built program under a real X server (Xvfb), used
// as a person uses it: key presses and menu navigation through the server
// (xdotool), folders dragged from another program (support/drag_source)
// onto the window under the pointer, the list checked by selecting all and
// copying it (xclip reads the clipboard), a file typed into the requester,
// the overwrite and stop questions answered by keys, and the list exported
// to read the rows' results. The outputs are compared byte for byte with the
// console batch's on the same tree. Also: the activation token of a
// second start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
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

// Shell helpers of the scripts. Every wait has a deadline: a step that
// does not happen ends the run at once with a line saying which, what
// shows and where the keys go, and ends the programs it started.
//
// Keys reach a window only when Qt counts it as the active one, and
// without a window manager only the X focus decides that: Qt takes a
// window as active when the X server tells it the focus came in, and
// ignores the focus a window gets only by lying under the pointer. Qt's
// own requests for the focus are stamped with the time of the last event
// it saw and the server drops them when the focus moved since (a dialog
// that closes hands the focus to the screen at once), so after a drop or
// a dialog the window below may hold neither. So keys are sent only once
// nothing of the program is left open over the window (settle), the X
// focus has gone to the screen and back to the window (the server then
// tells Qt, ahead of the keys), and the server reports it there (focus).
constexpr const char* kHelpers = R"sh(
[ -n "$TRACE" ] && { exec 2>>"$TRACE"; set -x; }
fail() {
  echo "FAILED: $*"
  echo "open: $(for v in $(xdotool search --onlyvisible --class . 2>/dev/null); do
    printf '[%s] ' "$(xdotool getwindowname $v 2>/dev/null)"; done)"
  echo "keys go to: $(xdotool getwindowfocus -f getwindowname 2>&1)"
  [ -n "$drag" ] && kill $drag 2>/dev/null
  [ -n "$pid" ] && kill $pid 2>/dev/null
  exit 1
}
# The visible windows whose name matches, one a line. A search ends with
# an X error when a window goes while it looks: it is asked again.
look() {
  local out i
  for i in $(seq 50); do
    out=$(xdotool search --onlyvisible --name "$1" 2>&1)
    case "$out" in *"X Error"* | *BadWindow*) continue ;; esac
    printf '%s\n' "$out" | grep -E '^[0-9]+$'
    return 0
  done
  return 1
}
# Sets w to the window named like $1 once it shows.
win() {
  local end=$((SECONDS + 30))
  until w=$(look "$1" | head -1); [ -n "$w" ]; do
    [ $SECONDS -lt $end ] || fail "no window '$1'"
    sleep 0.05
  done
}
# Until no window named like $1 shows.
gone() {
  local end=$((SECONDS + 30))
  while [ -n "$(look "$1")" ]; do
    [ $SECONDS -lt $end ] || fail "'$1' stays open"
    sleep 0.05
  done
}
shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
closed() {
  local end=$((SECONDS + 30)) name
  name=$(xdotool getwindowname "$1" 2>/dev/null)
  while shown "$1"; do
    [ $SECONDS -lt $end ] || fail "'$name' stays open"
    sleep 0.05
  done
}
# The dialogs of the program, which take the keys from the window below.
settle() { gone '^(Warning|Importing|Exporting|Converting.*|Conversion.*|Select Input Files|Export Input Files)$'; }
root=$(($(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')))
focus() {
  local end=$((SECONDS + 30))
  xdotool windowfocus --sync "$root" windowfocus --sync "$1"
  until [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ]; do
    [ $SECONDS -lt $end ] || fail "the keys do not go to '$(xdotool getwindowname $1)'"
    sleep 0.05
    xdotool windowfocus --sync "$root" windowfocus --sync "$1"
  done
}
keys() { focus "$1"; shift; xdotool key "$@"; }
# Drags paths from the drag source onto the middle of a window: the
# button is released once the window took the drag, and the drag source
# stays until the window has read the paths (support/drag_source.cpp).
drag() {
  local target=$1 out="$WORK/drag.out" end i=0
  shift
  QT_QPA_PLATFORM=xcb "$DRAG" 20 20 "$@" >"$out" &
  drag=$!
  win '^drag source$'
  eval $(xdotool getwindowgeometry --shell "$target")
  local cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
  xdotool mousemove 60 60 mousedown 1
  end=$((SECONDS + 30))
  until grep -q '^accepted$' "$out"; do
    [ $SECONDS -lt $end ] || { xdotool mouseup 1; fail "the drag is not taken"; }
    i=$((i + 1))
    xdotool mousemove $((cx - i % 2)) $cy
    sleep 0.05
  done
  xdotool mouseup 1
  end=$((SECONDS + 30))
  until grep -qE '^(finished|ignored)$' "$out"; do
    [ $SECONDS -lt $end ] || fail "the drop does not end"
    sleep 0.05
  done
  echo "drop: $(grep -E '^(copied|ignored)$' "$out")"
  kill $drag
  wait $drag 2>/dev/null
  drag=
}
# Selects all rows and copies them, as a person checks what a list holds,
# until the clipboard holds $2 paths. A drop's folders are read after the
# drop, behind the "Importing" dialog, which may open after the keys came
# (they are then lost): the keys are given again.
listed() {
  local end=$((SECONDS + 30)) n=0 i
  while :; do
    settle
    keys "$1" ctrl+a ctrl+c
    for i in $(seq 20); do
      n=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | grep -c .)
      [ "$n" = "$2" ] && { echo "listed: $n"; return 0; }
      sleep 0.05
    done
    [ $SECONDS -lt $end ] || fail "the list holds $n files, not $2"
  done
}
# F5 on the batch window, until the conversion shows that it started (its
# question, its progress or its end), then the overwrite question
# answered with $2 when given. F5 is given again only when nothing came
# of it within three seconds: under a heavy load it was seen lost, rarely,
# after the requester closed.
convert() {
  local end=$((SECONDS + 30)) i
  while :; do
    settle
    keys "$1" F5
    for i in $(seq 60); do
      [ -n "$(look '^(Warning|Converting.*|Conversion.*)$')" ] && break 2
      sleep 0.05
    done
    [ $SECONDS -lt $end ] || fail "F5 starts no conversion"
  done
  [ -n "$2" ] || return 0
  win '^Warning$'
  local question=$w
  keys $question "$2"
  closed $question
}
ended() {
  win '^Conversion (complete|stopped)'
  local box=$w
  echo "ended: $(xdotool getwindowname $box)"
  keys $box Return
  closed $box
  settle
}
# Escape on a window until it closes. The export's dialog opens after its
# requester closed, and keys that come while it stands are lost: Escape
# is given again.
escape() {
  local end=$((SECONDS + 30)) name i
  name=$(xdotool getwindowname "$1" 2>/dev/null)
  while shown "$1"; do
    [ $SECONDS -lt $end ] || fail "Escape does not close '$name'"
    settle
    keys "$1" Escape
    for i in $(seq 20); do
      shown "$1" || return 0
      sleep 0.05
    done
  done
}
quit() {
  settle
  keys "$form" --clearmodifiers alt+x
  local end=$((SECONDS + 30))
  while kill -0 $pid 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "the program does not end"
    sleep 0.05
  done
  wait $pid
  echo "exit $?"
}
)sh";

class BatchWindowFaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveXvfb()) TARNWICK_SKIP_UNLESS_CI("Xvfb or xdotool missing: run scripts/setup.sh");
    if (test::RunProgram("sh", {"-c", "command -v xclip"}).exitCode != 0)
      TARNWICK_SKIP_UNLESS_CI("xclip missing: run scripts/setup.sh");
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
    // A last bound over all the steps: timeout ends the script and every
    // program it started, whose open output would keep the test waiting.
    const std::string all = std::string(kHelpers) + script;
    test::RunResult r = test::OnDisplay(
        x.display(), home.path(), "exec timeout -k 5 150 bash -c \"$STEPS\"",
        {"STEPS=" + all, "DRAG=" + std::string(DRAG_SOURCE), "WORK=" + dir.path().substr(0, dir.path().size() - 1),
         "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + runtime.path()});
    if (r.exitCode == 124 || r.exitCode == 137) r.out += "FAILED: the steps ran out of time\n";
    return r;
  }

  test::Xvfb x;
  test::TempDir home;
  test::TempDir runtime;
  test::TempDir dir;
};

TEST_F(BatchWindowFaceTest, OpenedByKeyAndMenuFedByDropAndRequesterConvertedLikeTheConsole) {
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
      "\"$BIN\" & pid=$!; win '^Tarnwick 2.7$'; form=$w; "
      // F6, then Escape.
      "keys $form F6; win '^Batch Convert$'; echo 'F6 opens it'; "
      "escape $w; echo 'Escape closes it'; "
      // The menu: Alt, to Converter, down to its second entry.
      "keys $form alt Right Down Down Return; win '^Batch Convert$'; b=$w; echo 'the menu opens it'; "
      // The folder, dragged onto the window.
      "drag $b \"$WORK/in\"; listed $b 2; "
      // Outputs exist: the question once; No keeps them.
      "convert $b n; ended; "
      "cp \"$WORK/out/a.tga\" \"$WORK/a-after-no\"; "
      // A file typed into the requester: the context menu from the keyboard.
      "keys $b Menu Down Return; win '^Select Input Files$'; r=$w; focus $r; "
      "xdotool type --delay 20 \"$WORK/loose/c.jpg\"; xdotool key Return; closed $r; "
      // Yes replaces them all.
      "convert $b y; ended; escape $b; quit";
  const auto r = Run(script);
  EXPECT_EQ(test::Lines(r.out),
            (Names{"F6 opens it", "Escape closes it", "the menu opens it", "drop: copied", "listed: 2",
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

TEST_F(BatchWindowFaceTest, FolderDroppedOnTheFormAndTheStopQuestionAnsweredBothWays) {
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
      "\"$BIN\" & pid=$!; win '^Tarnwick 2.7$'; form=$w; "
      "drag $form \"$WORK/in\"; win '^Batch Convert$'; b=$w; echo 'the drop opens it'; "
      "listed $b " +
      std::to_string(count) +
      "; "
      // Escape while it runs asks; No goes on.
      "convert $b; win '^Converting \\('; keys $w Escape; win '^Warning$'; keys $w n; closed $w; ended; "
      "echo \"outputs: $(find \"$WORK/out\" -type f | wc -l)\"; "
      // Again: Yes replaces; then Escape and Yes stops it.
      "convert $b y; win '^Converting \\('; keys $w Escape; win '^Warning$'; keys $w y; closed $w; ended; "
      // The rows' results, exported: Menu, down to "Export Files...".
      "keys $b Menu Down Down Down Down Return; win '^Export Input Files$'; r=$w; focus $r; "
      "xdotool type --delay 20 \"$WORK/rows.csv\"; xdotool key Return; closed $r; escape $b; quit";
  const auto r = Run(script);
  const Names lines = test::Lines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out << r.err;
  EXPECT_EQ(lines[0], "drop: copied");
  EXPECT_EQ(lines[1], "the drop opens it");
  EXPECT_EQ(lines[2], "listed: " + std::to_string(count));
  EXPECT_EQ(lines[3], "ended: Conversion complete (" + std::to_string(count) + "/" + std::to_string(count) + ")");
  EXPECT_EQ(lines[4], "outputs: " + std::to_string(count));
  EXPECT_EQ(lines[5].rfind("ended: Conversion stopped (", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], "exit 0");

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
