/*
 * Tests for filling an InputSet from a folder walk and from a list of paths. The fixture's File
 * creates any parent folders and writes a one-byte file, and Entries reports the set in its own
 * order as paths relative to the temporary folder.
 */
#include "engine/input_walk.h"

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
    // Expected keys start without a slash, so dir.path() ends in one; every entry must lie below
    // dir.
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

  // A flat walk counts the four accepted top-level files; hidden names, other types and the
  // dangling link are left out, and keys sort by bytes, upper case first.
  EXPECT_EQ(WalkInputFolder(dir.path(), false, set), 4);
  using E = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Entries(), (E{{"B.JPEG", ""}, {"a.jpe", ""}, {"c.Jif", ""}, {"z.jpg", ""}}));

  set.clear();
  // The recursive walk adds a symlinked file but not the hidden folder, the loop back to the top
  // or the second view of sub.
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
  // A folder that cannot be read returns -1.
  EXPECT_EQ(WalkInputFolder(dir / "nosuch/", true, set), -1);
}

TEST_F(InputWalkTest, ListLines) {
  // Comment, blank, whitespace-only and CRLF lines are skipped; the repeated rel/a.jpg counts
  // once, not.png is refused, and the leading space of " with blank.jpg" is kept.
  const std::string text = "# a comment\n\nrel/a.jpg\r\n   \n" + dir.path() +
                           "abs.JPG\nrel/a.jpg\nnot.png\n#skipped.jpg\n with blank.jpg\nlast.jpeg";
  std::FILE* list = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_NE(list, nullptr);
  // Relative lines are joined to "/cwd/"; those files do not exist yet are still added.
  EXPECT_EQ(ReadInputList(list, "/cwd/", dir.path(), set), 4);
  std::fclose(list);
  std::vector<std::pair<std::string, InputEntry>> entries(set.begin(), set.end());
  ASSERT_EQ(entries.size(), 4u);
  // The leading space sorts this path first.
  EXPECT_EQ(entries[0].first, "/cwd/ with blank.jpg");
  EXPECT_EQ(entries[1].first, "/cwd/last.jpeg");
  EXPECT_EQ(entries[2].first, "/cwd/rel/a.jpg");
  EXPECT_EQ(entries[2].second.subfolder, "");  // outside the source folder
  EXPECT_EQ(entries[3].first, dir / "abs.JPG");
  EXPECT_EQ(entries[3].second.subfolder, "");
  EXPECT_EQ(entries[3].second.present, 1);
}

}  // namespace
}  // namespace tarnwick
