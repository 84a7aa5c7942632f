// The file functions meet each system-call fault through the seam: the
// earlier file stays as it was, no temporary file is left behind, and an
// interrupted call is made again.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>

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
      {"rename", [](SystemCalls& c) { c.rename = [](const char*, const char*) { return errno = EXDEV, -1; }; }, false},
      {"fsync", [](SystemCalls& c) { c.fsync = [](int) { return errno = EIO, -1; }; }, true},
      {"write", [](SystemCalls& c) { c.write = [](int, const void*, size_t) -> long { return errno = ENOSPC, -1; }; },
       false},
      {"mkostemp", [](SystemCalls& c) { c.mkostemp = [](char*, int) { return errno = EACCES, -1; }; }, false},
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

}  // namespace
}  // namespace tarnwick
