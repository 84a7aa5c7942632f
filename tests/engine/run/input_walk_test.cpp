/*
 * Tests WalkInputFolder and ReadInputList, which fill an InputSet keyed by full path and iterated
 * in path order, and return how many entries they added or -1 on failure. The fixture writes
 * one-byte files below a temporary folder. Entries turns the set into relative paths for
 * comparison. An optional stop callback is asked during both walks and ends them early with what
 * they had gathered.
 */
#include "engine/run/input_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/formats.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

class InputWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { RebuildAcceptedInputs(); }
  void File(const std::string& name) {
    fs::create_directories(fs::path(dir / name).parent_path());
    test::WriteFile(dir / name, "x");
  }
  // The set as (path below dir, subfolder) pairs, in its order.
  std::vector<std::pair<std::string, std::string>> Entries() const {
    std::vector<std::pair<std::string, std::string>> entries;
    // Every key begins with the temporary folder's path, which ends in a separator, so
    // "/tmp/t/sub/y.jpg" becomes "sub/y.jpg".
    for (const auto& [path, entry] : set) entries.emplace_back(path.substr(dir.path().size()), entry.subfolder);
    return entries;
  }
  test::TempDir dir;
  InputSet set;
};

TEST_F(InputWalkTest, FolderTreeInPathOrder) {
  for (const char* name : {"z.jpg", "B.JPEG", "a.jpe", "c.Jif", "d.png", "e.jpg.txt", ".hidden.jpg", "sub/y.jpg",
                           "sub/deep/x.jpg", ".hid/w.jpg", "sub/.v.jpg", "empty/"})
    File(name);
  fs::create_directory_symlink(dir.path(), dir / "sub/loop");  // a loop back to the top
  fs::create_directory_symlink(dir / "sub", dir / "sublink");  // a folder seen twice
  fs::create_symlink(dir / "z.jpg", dir / "sub/zlink.jpg");
  fs::create_symlink(dir / "nowhere.jpg", dir / "dangling.jpg");

  // Only z.jpg, B.JPEG, a.jpe and c.Jif are counted: extensions match without regard to case,
  // d.png and e.jpg.txt are rejected, dot-names are skipped, and the dangling link is dropped.
  // B.JPEG sorts before a.jpe by byte order.
  EXPECT_EQ(WalkInputFolder(dir.path(), false, set), 4);
  using E = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Entries(), (E{{"B.JPEG", ""}, {"a.jpe", ""}, {"c.Jif", ""}, {"z.jpg", ""}}));

  set.clear();
  // Recursion adds three files with their folder plus a trailing slash as subfolder. The hidden
  // folder, the loop back to the top and the second route through sublink add nothing; the file
  // link inside sub counts as a file of sub.
  EXPECT_EQ(WalkInputFolder(dir.path(), true, set), 7);
  EXPECT_EQ(Entries(), (E{{"B.JPEG", ""},
                          {"a.jpe", ""},
                          {"c.Jif", ""},
                          {"sub/deep/x.jpg", "sub/deep/"},
                          {"sub/y.jpg", "sub/"},
                          {"sub/zlink.jpg", "sub/"},
                          {"z.jpg", ""}}));
  // A second walk adds nothing new.
  EXPECT_EQ(WalkInputFolder(dir.path(), true, set), 0);
  EXPECT_EQ(set.size(), 7u);
  EXPECT_EQ(WalkInputFolder(dir / "nosuch/", true, set), -1);
}

TEST_F(InputWalkTest, ListLines) {
  // Comment lines, empty lines and whitespace-only lines are dropped, and a trailing CR is
  // trimmed. The duplicate rel/a.jpg counts once and not.png is rejected. Relative lines join
  // "/cwd/" with their leading space kept, which gives 4 entries.
  const std::string text = "# a comment\n\nrel/a.jpg\r\n   \n" + dir.path() +
                           "abs.JPG\nrel/a.jpg\nnot.png\n#skipped.jpg\n with blank.jpg\nlast.jpeg";
  std::FILE* list = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ReadInputList(list, "/cwd/", dir.path(), set), 4);
  std::fclose(list);
  std::vector<std::pair<std::string, InputEntry>> entries(set.begin(), set.end());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].first, "/cwd/ with blank.jpg");
  EXPECT_EQ(entries[1].first, "/cwd/last.jpeg");
  EXPECT_EQ(entries[2].first, "/cwd/rel/a.jpg");
  EXPECT_EQ(entries[2].second.subfolder, "");  // outside the source folder
  EXPECT_EQ(entries[3].first, dir / "abs.JPG");
  EXPECT_EQ(entries[3].second.subfolder, "");
  EXPECT_EQ(entries[3].second.present, 1);
}

// A stop request ends the walk and the list at once, with what they had.
int gAsked = 0;
// Returns false on the first question and true from the second on, so each walk stops at its
// second check.
bool StopOnSecondQuestion() { return ++gAsked >= 2; }

TEST_F(InputWalkTest, StopEndsTheWalkAndTheList) {
  for (int i = 0; i < 50; ++i) File("f" + std::to_string(i) + "/x.jpg");
  std::vector<std::string> unreadable;
  gAsked = 0;
  EXPECT_LE(WalkInputFolder(dir.path(), true, set, &unreadable, StopOnSecondQuestion), 1);
  EXPECT_LE(set.size(), 1u);
  EXPECT_TRUE(unreadable.empty());
  // Unstopped, the same walk finds every file.
  EXPECT_EQ(WalkInputFolder(dir.path(), true, set, &unreadable), 50 - static_cast<long>(set.size()));

  set.clear();
  std::string text;
  for (int i = 0; i < 50; ++i) text += "f" + std::to_string(i) + "/x.jpg\n";
  std::FILE* list = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(list, nullptr);
  gAsked = 0;
  EXPECT_EQ(ReadInputList(list, dir.path(), "", set, '\n', StopOnSecondQuestion), 1);
  std::fclose(list);
}

TEST_F(InputWalkTest, ListLineLongerThanAnyPathFailsTheList) {
  const struct {
    std::string text;
    long result;
  } cases[] = {
      {"a.jpg\n" + std::string(kMaxListLine - 4, 'b') + ".jpg\n", 2},  // as long as a line may be
      {"a.jpg\n" + std::string(kMaxListLine - 3, 'b') + ".jpg\n", -1},
      {std::string(100000, '\0'), -1},  // no line end at all
  };
  for (const auto& c : cases) {
    set.clear();
    std::string text = c.text;
    std::FILE* list = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ReadInputList(list, "/cwd/", "", set), c.result) << c.text.size();
    std::fclose(list);
  }
}

}  // namespace
}  // namespace tarnwick
