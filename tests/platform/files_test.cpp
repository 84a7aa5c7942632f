// The file functions: each system-call fault through the seam leaves the
// earlier file as it was and no temporary file behind, and an interrupted
// call is made again; files read by name must be regular and never wait on
// a FIFO; a folder below a base is reached only without links that lead
// out, and a temporary file is renamed into place in the folder opened.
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

// How many calls a fault hook has seen; the hooks are plain functions.
int gCalls = 0;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls = 0;
    test::WriteFile(target, "old bytes");
  }
  void TearDown() override { RestoreSystemCalls(); }

  // The folder holds the target with its old bytes and nothing else.
  void ExpectUntouched() const {
    EXPECT_EQ(test::ReadFile(target), "old bytes");
    EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"out.tga"});
  }

  test::TempDir dir;
  const std::string target = dir / "out.tga";
};

TEST_F(FilesTest, FailedCommitLeavesTheEarlierFile) {
  const struct {
    const char* fault;
    void (*inject)(SystemCalls&);
    bool sync;
  } cases[] = {
      {"rename",
       [](SystemCalls& c) { c.renameat = [](int, const char*, int, const char*) { return errno = EXDEV, -1; }; },
       false},
      {"fsync", [](SystemCalls& c) { c.fsync = [](int) { return errno = EIO, -1; }; }, true},
      {"write", [](SystemCalls& c) { c.write = [](int, const void*, size_t) -> long { return errno = ENOSPC, -1; }; },
       false},
      {"temporary file",
       [](SystemCalls& c) { c.openat = [](int, const char*, int, mode_t) { return errno = EACCES, -1; }; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    c.inject(FileSystemCalls());
    EXPECT_FALSE(WriteFileAtomically(target, "new bytes", c.sync));
    ExpectUntouched();
    RestoreSystemCalls();
  }
  // Without sync there is no fsync to fail.
  FileSystemCalls().fsync = [](int) { return errno = EIO, -1; };
  EXPECT_TRUE(WriteFileAtomically(target, "new bytes", false));
  EXPECT_EQ(test::ReadFile(target), "new bytes");
}

TEST_F(FilesTest, InterruptedCallsAreMadeAgain) {
  // Each hook is interrupted on its first call and then makes the real one.
  static SystemCalls real;
  real = FileSystemCalls();
  FileSystemCalls().write = [](int fd, const void* data, size_t size) -> long {
    if (gCalls++ == 0) return errno = EINTR, -1;
    return real.write(fd, data, std::min<size_t>(size, 3));  // short writes too
  };
  FileSystemCalls().fsync = [](int fd) {
    if (gCalls++ == 0) return errno = EINTR, -1;
    return real.fsync(fd);
  };
  EXPECT_TRUE(WriteFileAtomically(target, "new bytes", true));
  EXPECT_EQ(test::ReadFile(target), "new bytes");
  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"out.tga"});

  RestoreSystemCalls();
  gCalls = 0;
  FileSystemCalls().fsync = [](int) {
    if (gCalls++ == 0) return errno = EINTR, -1;
    return 0;
  };
  EXPECT_TRUE(WriteFileAtomically(target, "synced", true));
  EXPECT_EQ(gCalls, 2);

  gCalls = 0;
  FileSystemCalls().open = [](const char* path, int flags, mode_t mode) {
    if (gCalls++ == 0) return errno = EINTR, -1;
    return real.open(path, flags, mode);
  };
  const FileContents contents(target, 1024);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(contents.data()), contents.size()), "synced");
  EXPECT_EQ(gCalls, 2);
}

TEST_F(FilesTest, FailedOpenStatAndMkdir) {
  FileSystemCalls().open = [](const char*, int, mode_t) { return errno = EACCES, -1; };
  EXPECT_EQ(FileContents(target, 1024).size(), 0u);

  FileSystemCalls().stat = [](const char*, struct stat*) { return errno = EACCES, -1; };
  EXPECT_EQ(FileSize(target), kFileMissing);
  EXPECT_FALSE(FileDate(target).has_value());
  EXPECT_FALSE(SameFile(target, target));
  RestoreSystemCalls();
  EXPECT_EQ(FileSize(target), 9);
  EXPECT_TRUE(SameFile(target, target));

  FileSystemCalls().mkdir = [](const char*, mode_t) { return errno = EROFS, -1; };
  EXPECT_FALSE(MakeFolder(dir / "sub"));
  EXPECT_TRUE(MakeFolder(dir.path()));  // an existing folder needs no call
  RestoreSystemCalls();
  EXPECT_TRUE(MakeFolder(dir / "sub"));
  EXPECT_TRUE(IsFolder(dir / "sub"));
}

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

TEST(FilesBeneathTest, OnlyRegularFilesOpenByName) {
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

TEST(FilesBeneathTest, FoldersBelowABaseWithoutLinksLeadingOut) {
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

TEST(FilesBeneathTest, AtomicFileBelowABase) {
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

TEST(FilesBeneathTest, TimesBeyondTheDateRangeAreCopiedUnchanged) {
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
