/*
 * Tests for how single files, subfolders, path spellings and recent output folders enter a run's
 * input state. The fixture rebuilds the accepted input types and resets the settings before each
 * test, and starts in console mode. AddInputFile fills the InputSet, and a hook set with
 * SetInputAddedHook sees each add made outside the console. Subfolder and SubfolderBelow derive an
 * entry's folder below the source folder. The recent output folders live as one tab-separated
 * string in Settings.
 */
#include "engine/input_set.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/formats.h"
#include "engine/run_context.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

class InputSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rebuilt before each test, since the cases below expect .jpg and .JPEG to be accepted and
    // .png to be refused.
    RebuildAcceptedInputs();
    Defaults(s, false, {}, 0);
    // Console mode is where the added-file hook stays silent; the hook test relies on starting
    // here.
    run.consoleMode = true;
  }
  Settings s;
  RunContext run;
  InputSet set;
  test::TempDir dir;
};

TEST_F(InputSetTest, HoldsOneAcceptedFile) {
  test::WriteFile(dir / "a.jpg", "x");
  test::WriteFile(dir / "b.JPEG", "x");
  test::WriteFile(dir / "c.png", "x");
  test::WriteFile(dir / "empty.jpg", "");
  // Each accepted add returns 1, but the set keeps only the latest file: after two adds it holds
  // b.JPEG alone.
  EXPECT_EQ(AddInputFile(dir / "a.jpg", set, run), 1);
  EXPECT_EQ(AddInputFile(dir / "b.JPEG", set, run), 1);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set.begin()->first, dir / "b.JPEG");
  EXPECT_EQ(set.begin()->second.present, 1);
  EXPECT_EQ(set.begin()->second.subfolder, "");
  // A refused type or an empty file returns 0 and leaves the held entry as it was.
  EXPECT_EQ(AddInputFile(dir / "c.png", set, run), 0);
  EXPECT_EQ(AddInputFile(dir / "empty.jpg", set, run), 0);
  EXPECT_EQ(set.begin()->first, dir / "b.JPEG");
  // Missing files and folders pass here and fail in the pipeline.
  EXPECT_EQ(AddInputFile(dir / "missing.jpg", set, run), 1);
}

TEST_F(InputSetTest, WindowFaceHookRunsOnlyOutsideTheConsole) {
  std::vector<std::string> seen;
  SetInputAddedHook([&](const std::string& path) { seen.push_back(path); });
  test::WriteFile(dir / "x.jpg", "x");
  AddInputFile(dir / "x.jpg", set, run);
  run.consoleMode = false;
  // Only this second add, made outside the console, reaches the hook, so seen holds one path.
  AddInputFile(dir / "x.jpg", set, run);
  SetInputAddedHook(nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{dir / "x.jpg"});
}

TEST_F(InputSetTest, Subfolder) {
  EXPECT_EQ(Subfolder("/src/a/b/x.jpg", ""), "");
  EXPECT_EQ(Subfolder("/src/a/b/x.jpg", "/src/"), "a/b/");
  EXPECT_EQ(Subfolder("/other/x.jpg", "/src/"), "");
}

TEST_F(InputSetTest, BatchInputsKeyedByOneSpellingAndFoldersBelowTheSource) {
  // The source folder is a prefix, not a text to remove wherever it occurs;
  // a backslash is part of a folder name.
  const struct {
    const char* path;
    const char* source;
    const char* subfolder;
  } cases[] = {
      {"/data/in/2023/data/in/p.jpg", "/data/in/", "2023/data/in/"},
      {"/usr/share/x.jpg", "/", "usr/share/"},
      {"/data/in/a\\b/x.jpg", "/data/in/", "a\\b/"},
      {"/data/in/x.jpg", "/data/in/", ""},
      {"/other/data/in/x.jpg", "/data/in/", ""},
      {"/data/in/sub/x.jpg", "/data/./in", "sub/"},
      {"/data/inner/x.jpg", "/data/in", ""},
      {"/data/in/x.jpg", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SubfolderBelow(c.path, c.source), c.subfolder) << c.path << " " << c.source;

  // One file, however it is spelled; after a link ".." may lead elsewhere,
  // and then the spelling stays.
  test::WriteFile(dir / "a.jpg", "x");
  std::filesystem::create_directories(dir / "sub");
  std::filesystem::create_directories(dir / "far/deep");
  test::WriteFile(dir / "far/a.jpg", "y");
  std::filesystem::create_directory_symlink(dir / "far/deep", dir / "link");
  for (const std::string& spelling : {dir / "a.jpg", dir / "./a.jpg", dir / "sub/../a.jpg", dir / ".//sub/./../a.jpg"})
    EXPECT_EQ(NormalInputPath(spelling), dir / "a.jpg") << spelling;
  // Through a symlink, "link/.." is the parent of far/deep, not dir, so the spelling is kept as
  // given.
  EXPECT_EQ(NormalInputPath(dir / "link/../a.jpg"), dir / "link/../a.jpg");
  // A folder that does not exist is collapsed with its "..".
  EXPECT_EQ(NormalInputPath(dir / "gone/../b.jpg"), dir / "b.jpg");
}

TEST_F(InputSetTest, RecentOutFolders) {
  s.outFoldersNumber = 3;
  s.recentOutFolders = "C:\\A\tc:\\b\tC:\\C";
  // Entries match without regard to case: "c:\b" is removed and "C:\B" goes to the front, leaving
  // three entries.
  EXPECT_EQ(AddRecentOutFolder(s, "C:\\B"), 1);
  EXPECT_EQ(s.recentOutFolders, "C:\\B\tC:\\A\tC:\\C");

  s.outFoldersNumber = 5;
  s.recentOutFolders = "/one/\t/two/\t/three/\t/four/\t/five/";
  AddRecentOutFolder(s, "/new/");
  EXPECT_EQ(s.recentOutFolders, "/new/\t/one/\t/two/\t/three/\t/four/");
  AddRecentOutFolder(s, "/TWO/");
  EXPECT_EQ(s.recentOutFolders, "/TWO/\t/new/\t/one/\t/three/\t/four/");

  // Entries beyond the limit are dropped even when places are free.
  s.outFoldersNumber = 2;
  // The empty first slot counts against the limit of two, so "/b/" is dropped while "/c/" takes
  // the front.
  s.recentOutFolders = "\t/a/\t/b/";
  AddRecentOutFolder(s, "/c/");
  EXPECT_EQ(s.recentOutFolders, "/c/\t/a/");
  EXPECT_EQ(AddRecentOutFolder(s, ""), 0);
  EXPECT_EQ(s.recentOutFolders, "/c/\t/a/");

  // RecentOutFolder trims spaces and returns "" for an empty slot or an index outside the list.
  s.recentOutFolders = "  /x/  \t\t/y/";
  EXPECT_EQ(RecentOutFolder(s, 0), "/x/");
  EXPECT_EQ(RecentOutFolder(s, 1), "");
  EXPECT_EQ(RecentOutFolder(s, 2), "/y/");
  EXPECT_EQ(RecentOutFolder(s, 3), "");
  EXPECT_EQ(RecentOutFolder(s, -1), "");
}

}  // namespace
}  // namespace tarnwick
