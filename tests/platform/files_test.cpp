// Files and folders: sizes, dates, folders, whole-file reads and the atomic
// writes every saved file goes through.
#include "platform/files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::TempDir;

// Runs the body with TZ set, and the zone the tests run in restored after.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

// A write that fails as a full disk does.
long FullDisk(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

struct WriteHookGuard {
  explicit WriteHookGuard(WriteHook hook) { SetWriteHook(hook); }
  ~WriteHookGuard() { SetWriteHook(nullptr); }
};

struct UmaskGuard {
  explicit UmaskGuard(mode_t mask) : old(umask(mask)) {}
  ~UmaskGuard() { umask(old); }
  mode_t old;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(FilesTest, SizesTellMissingFilesAndFolders) {
  TempDir dir;
  test::WriteFile(dir / "empty", "");
  test::WriteFile(dir / "five", "12345");
  const struct {
    std::string path;
    int64_t size;
  } cases[] = {{dir / "five", 5},
               {dir / "empty", 0},
               {dir / "missing", kFileMissing},
               {dir.path(), kFileIsFolder},
               {dir / "five/inside", kFileMissing},
               {"", kFileMissing}};
  for (const auto& c : cases) {
    EXPECT_EQ(FileSize(c.path), c.size) << c.path;
    EXPECT_EQ(IsFolder(c.path), c.size == kFileIsFolder) << c.path;
  }
}

TEST(FilesTest, DatesAreLocalClockSeconds) {
  TempDir dir;
  const std::string file = dir / "dated";
  test::WriteFile(file, "x");
  // 2025-07-01 12:03:05 UTC and 2025-01-15 08:00:00 UTC: summer and winter
  // time in Berlin (2 and 1 hours ahead), the same in UTC.
  const struct {
    const char* zone;
    std::time_t t;
    int32_t date;
  } cases[] = {{"UTC", 1751371385, 1751371385},
               {"Europe/Berlin", 1751371385, 1751371385 + 7200},
               {"Europe/Berlin", 1736928000, 1736928000 + 3600},
               {"America/New_York", 1736928000, 1736928000 - 5 * 3600}};
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    ASSERT_TRUE(SetFileDate(file, c.date)) << c.zone;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, c.t) << c.zone;
    EXPECT_EQ(FileDate(file), c.date) << c.zone;
  }
  EXPECT_FALSE(SetFileDate(dir / "missing", 0));
  EXPECT_EQ(FileDate(dir / "missing"), std::nullopt);
}

TEST(FilesTest, FoldersAndSameFiles) {
  TempDir dir;
  EXPECT_TRUE(MakeFolder(dir / "new"));
  EXPECT_TRUE(IsFolder(dir / "new"));
  EXPECT_TRUE(MakeFolder(dir / "new"));            // already there
  EXPECT_FALSE(MakeFolder(dir / "absent/inner"));  // one level only
  EXPECT_FALSE(test::Exists(dir / "absent"));
  test::WriteFile(dir / "file", "x");
  EXPECT_FALSE(MakeFolder(dir / "file"));

  test::WriteFile(dir / "copy", "x");
  ASSERT_EQ(link((dir / "file").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(symlink((dir / "file").c_str(), (dir / "soft").c_str()), 0);
  EXPECT_TRUE(SameFile(dir / "file", dir / "hard"));
  EXPECT_TRUE(SameFile(dir / "file", dir / "soft"));
  EXPECT_TRUE(SameFile(dir / "file", dir.path() + "new/../file"));
  EXPECT_FALSE(SameFile(dir / "file", dir / "copy"));  // equal bytes, another file
  EXPECT_FALSE(SameFile(dir / "file", dir / "missing"));
  EXPECT_FALSE(SameFile(dir / "missing", dir / "missing"));
}

TEST(FilesTest, ProgramFolderIsTheExecutablesFolder) {
  // The test programs are built beside tarnwick.
  const std::string bin = TARNWICK_BIN;
  EXPECT_EQ(ProgramFolder(), bin.substr(0, bin.rfind('/') + 1));
}

TEST(FilesTest, FileContentsReadsWholeRegularFilesWithinTheLimit) {
  TempDir dir;
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  test::WriteFile(dir / "data", bytes);
  test::WriteFile(dir / "empty", "");
  const FileContents whole(dir / "data", bytes.size());
  ASSERT_EQ(whole.size(), bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.data()), whole.size()), bytes);
  // Empty when the file is over the limit, empty, missing or a folder.
  for (const std::string& path : {dir / "data", dir / "empty", dir / "missing", dir.path()}) {
    const FileContents none(path, path == dir / "data" ? bytes.size() - 1 : 1000);
    EXPECT_EQ(none.size(), 0u) << path;
  }
}

TEST(FilesTest, AtomicFileWritesSeeksAndCommits) {
  TempDir dir;
  const std::string target = dir / "out.bin";
  {
    AtomicFile file(target);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write("hello world", 11));
    EXPECT_EQ(file.Tell(), 11);
    ASSERT_TRUE(file.Seek(0, SEEK_SET));
    ASSERT_TRUE(file.Write("J", 1));
    ASSERT_TRUE(file.Seek(-5, SEEK_END));
    ASSERT_TRUE(file.Write("W", 1));
    ASSERT_TRUE(file.Seek(0, SEEK_END));
    EXPECT_EQ(file.Tell(), 11);
    // Large writes pass the buffer by.
    const std::string big(3 << 20, 'b');
    ASSERT_TRUE(file.Write(big.data(), big.size()));
    EXPECT_FALSE(test::Exists(target));  // nothing under the name before the commit
    ASSERT_TRUE(file.Commit(true));
  }
  EXPECT_EQ(test::ReadFile(target), "Jello World" + std::string(3 << 20, 'b'));
  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"out.bin"});

  // Destroyed without a commit: no file, no temporary left, the old one kept.
  {
    AtomicFile file(target);
    ASSERT_TRUE(file.Write("new", 3));
  }
  EXPECT_EQ(test::ReadFile(target).substr(0, 5), "Jello");
  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"out.bin"});

  // A folder that does not exist: nothing opens.
  AtomicFile nowhere(dir / "missing/out.bin");
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_FALSE(nowhere.Write("x", 1));
  EXPECT_FALSE(nowhere.Commit(false));
}

TEST(FilesTest, NewFilesGetTheUmasksPermissions) {
  TempDir dir;
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    UmaskGuard guard(mask);
    const std::string path = dir / ("mask" + std::to_string(mask));
    ASSERT_TRUE(WriteFileAtomically(path, "x", false));
    EXPECT_EQ(ModeOf(path), 0666 & ~mask) << std::oct << mask;
    // The process umask is left as it was.
    EXPECT_EQ(umask(mask), mask);
  }
}

TEST(FilesTest, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir / "config.ini";
  ASSERT_TRUE(WriteFileAtomically(path, "old", false));
  {
    WriteHookGuard full(&FullDisk);
    EXPECT_FALSE(WriteFileAtomically(path, std::string(2 << 20, 'n'), true));
  }
  EXPECT_EQ(test::ReadFile(path), "old");
  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"config.ini"});
  ASSERT_TRUE(WriteFileAtomically(path, "new", true));
  EXPECT_EQ(test::ReadFile(path), "new");
}

}  // namespace
}  // namespace tarnwick
