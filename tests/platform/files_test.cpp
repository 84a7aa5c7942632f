// Files read by name and files written through a folder: FIFOs and
// folders are refused without waiting, a folder below a base is reached
// only without links that lead out, and a temporary file is renamed into
// place in the folder that was opened.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>

#include "platform/clock.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::ListFolder;
using test::ReadFile;
using test::WriteFile;
using Names = std::vector<std::string>;

// The inode of an open folder, to tell which folder a descriptor holds.
ino_t InodeOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(FilesTest, OnlyRegularFilesOpenByName) {
  test::TempDir dir;
  WriteFile(dir / "plain.txt", "bytes");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink("plain.txt", (dir / "link").c_str()), 0);

  const int fd = OpenRegularFile(dir / "plain.txt");
  ASSERT_GE(fd, 0);
  // The descriptor reads blocking again.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  char buf[8] = {};
  EXPECT_EQ(read(fd, buf, sizeof buf), 5);
  close(fd);
  const int viaLink = OpenRegularFile(dir / "link");
  EXPECT_GE(viaLink, 0);
  close(viaLink);

  // No writer ever opens the FIFO: an open that waited would never return.
  for (const std::string name : {"fifo", "folder", "missing", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenRegularFile(name.empty() ? std::string() : dir / name), -1);
  }
  EXPECT_EQ(FileContents(dir / "fifo", 1000).size(), 0u);
  EXPECT_EQ(FileContents(dir / "plain.txt", 1000).size(), 5u);
}

TEST(FilesTest, FoldersBelowABaseWithoutLinksLeadingOut) {
  test::TempDir dir;
  const std::string base = dir / "out/";
  for (const char* folder : {"out", "out/sub", "out/sub/deep", "elsewhere"})
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (base + "absolute").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere", (base + "up").c_str()), 0);
  ASSERT_EQ(symlink("sub/deep", (base + "inside").c_str()), 0);
  ASSERT_EQ(symlink("../deep", (base + "sub/sideways").c_str()), 0);
  WriteFile(base + "file", "x");
  const struct {
    const char* relative;
    const char* reached;  // below base; nullptr when refused
  } cases[] = {
      {"", ""},
      {"sub", "sub"},
      {"./sub//deep/", "sub/deep"},
      {"/sub", "sub"},
      {"inside", "sub/deep"},
      {"absolute", nullptr},
      {"up", nullptr},
      {"sub/sideways", nullptr},  // sub/../deep: no such folder
      {"..", nullptr},
      {"sub/../..", nullptr},
      {"file", nullptr},
      {"missing", nullptr},
  };
  for (const bool openat2 : {true, false}) {
    UseOpenat2(openat2);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.relative) + (openat2 ? " (openat2)" : " (walk)"));
      const int fd = OpenFolderBeneath(base, c.relative);
      if (c.reached == nullptr) {
        EXPECT_EQ(fd, -1);
      } else {
        ASSERT_GE(fd, 0);
        EXPECT_EQ(InodeOf(fd), InodeOf(base + c.reached));
      }
      if (fd >= 0) close(fd);
    }
  }
  UseOpenat2(true);
}

TEST(FilesTest, AtomicFileBelowABase) {
  test::TempDir dir;
  const std::string base = dir / "out/";
  ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (base + "sub").c_str()), 0);
  ASSERT_EQ(mkdir((base + "real").c_str(), 0755), 0);
  for (const bool openat2 : {true, false}) {
    UseOpenat2(openat2);
    {
      AtomicFile through(base + "sub/a.tga", base);
      EXPECT_FALSE(through.IsOpen());
      EXPECT_FALSE(through.Commit(false));
    }
    EXPECT_EQ(ListFolder(dir / "elsewhere"), Names{});

    AtomicFile file(base + "real/a.tga", base);
    ASSERT_TRUE(file.IsOpen());
    // The folder now swapped for a link: the rename still lands in the
    // folder that was opened.
    ASSERT_EQ(rename((base + "real").c_str(), (base + "moved").c_str()), 0);
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (base + "real").c_str()), 0);
    ASSERT_TRUE(file.Write("data", 4));
    ASSERT_TRUE(file.Commit(false));
    EXPECT_EQ(ReadFile(base + "moved/a.tga"), "data");
    EXPECT_EQ(ListFolder(base + "moved"), Names{"a.tga"});
    EXPECT_EQ(ListFolder(dir / "elsewhere"), Names{});
    std::filesystem::remove(base + "real");
    std::filesystem::remove_all(base + "moved");
    ASSERT_EQ(mkdir((base + "real").c_str(), 0755), 0);
  }
  UseOpenat2(true);
}

TEST(FilesTest, TimesBeyondTheDateRangeAreCopiedUnchanged) {
  test::TempDir dir;
  WriteFile(dir / "in", "a");
  WriteFile(dir / "out", "b");
  // (Times before 1901 are left out: file systems clamp them to 1901.)
  const std::time_t times[] = {7258118400,   // 2200-01-01
                               2147483648};  // 2038-01-19 03:14:08, one past
  for (const std::time_t t : times) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(TimeFitsDate(t));
    const struct timespec set[2] = {{0, UTIME_OMIT}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "in").c_str(), set, 0), 0);
    EXPECT_EQ(FileDate(dir / "in"), std::nullopt);
    ASSERT_TRUE(CopyFileTime(dir / "in", dir / "out"));
    struct stat st {};
    ASSERT_EQ(stat((dir / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, t);
  }
  // A link in the output's place gets the time; its target keeps its own.
  ASSERT_EQ(symlink((dir / "in").c_str(), (dir / "link").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(stat((dir / "in").c_str(), &before), 0);
  EXPECT_TRUE(SetFileDate(dir / "link", 86400));
  EXPECT_TRUE(CopyFileTime(dir / "out", dir / "link"));
  struct stat after {};
  ASSERT_EQ(stat((dir / "in").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_FALSE(TimeFitsDate(-5364662400));  // 1800-01-01
  EXPECT_TRUE(TimeFitsDate(2147483647));
  EXPECT_TRUE(TimeFitsDate(0));
}

}  // namespace
}  // namespace tarnwick
