// The file functions: sizes, local-clock dates, whole-file reads, atomic
// writes and permissions; each system-call fault through the seam leaves the
// earlier file as it was and no temporary file behind, and an interrupted
// call is made again; files read by name must be regular and never wait on
// a FIFO; a folder below a base is reached only without links that lead
// out, and a temporary file is renamed into place in the folder opened.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "support/fixtures.h"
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

TEST_F(FilesTest, SyncComesBeforeTheRename) {
  // The order of the calls, as the kernel sees them: the file's bytes on
  // disk, then its name, then (asked for) the folder.
  static std::string order;
  static SystemCalls real;
  real = FileSystemCalls();
  order.clear();
  FileSystemCalls().fsync = [](int fd) {
    struct stat st {};
    fstat(fd, &st);
    order += S_ISDIR(st.st_mode) ? "folder " : "file ";
    return real.fsync(fd);
  };
  FileSystemCalls().renameat = [](int a, const char* from, int b, const char* to) {
    order += "rename ";
    return real.renameat(a, from, b, to);
  };
  AtomicFile output(target);
  ASSERT_TRUE(output.Write("synced", 6));
  ASSERT_TRUE(output.Commit(true));
  EXPECT_EQ(order, "file rename ");
  order.clear();
  EXPECT_TRUE(WriteFileAtomically(target, "and its folder", true));
  EXPECT_EQ(order, "file rename folder ");
  EXPECT_EQ(test::ReadFile(target), "and its folder");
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
  EXPECT_EQ(gCalls, 3);  // the file's, made again, then the folder's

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
  // A refusal gives the same errno on either walk: a way out of base is
  // EXDEV, which the pipeline reports as a name leaving the output folder.
  const struct {
    const char* relative;
    const char* reached;  // below base; nullptr when refused
    int error;            // errno when refused
  } cases[] = {
      {"", "", 0},
      {"sub", "sub", 0},
      {"./sub//deep/", "sub/deep", 0},
      {"/sub", "sub", 0},
      {"inside", "sub/deep", 0},
      {"absolute", nullptr, EXDEV},
      {"up", nullptr, EXDEV},
      {"sub/sideways", nullptr, ENOENT},  // sub/../deep: no such folder
      {"..", nullptr, EXDEV},
      {"sub/../..", nullptr, EXDEV},
      {"file", nullptr, ENOTDIR},
      {"missing", nullptr, ENOENT},
  };
  for (const bool openat2 : {true, false}) {
    UseOpenat2(openat2);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.relative) + (openat2 ? " (openat2)" : " (walk)"));
      errno = 0;
      const int fd = OpenFolderBeneath(base, c.relative);
      if (c.reached == nullptr) {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, c.error) << strerror(errno);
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
  // The range's edges below are those of a UTC clock.
  const test::ZoneGuard zone("UTC");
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

using test::TempDir;

using test::ZoneGuard;

// A write that fails as a full disk does.
long FullDisk(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

using test::WriteHookGuard;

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

TEST(FileBasicsTest, SizesTellMissingFilesAndFolders) {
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

TEST(FileBasicsTest, DatesAreLocalClockSeconds) {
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

TEST(FileBasicsTest, FoldersAndSameFiles) {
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

TEST(FileBasicsTest, ProgramFolderIsTheExecutablesFolder) {
  // The test programs are built beside tarnwick.
  const std::string bin = TARNWICK_BIN;
  EXPECT_EQ(ProgramFolder(), bin.substr(0, bin.rfind('/') + 1));
}

TEST(FileBasicsTest, FileContentsReadsWholeRegularFilesWithinTheLimit) {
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

TEST(FileBasicsTest, AtomicFileWritesSeeksAndCommits) {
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

TEST(FileBasicsTest, NewFilesGetTheUmasksPermissions) {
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

TEST(FileBasicsTest, AFailedWriteKeepsTheOldFile) {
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

TEST(FilesBeneathTest, FoldersAreMadeOnlyBelowTheBase) {
  TempDir dir;
  const std::string base = dir / "out/";
  ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (base + "link").c_str()), 0);
  WriteFile(base + "file", "x");
  const struct {
    const char* relative;
    int error;  // 0 when made
  } cases[] = {
      {"a/b/c/", 0}, {"a//b/./d", 0}, {"link/new/deeper", EXDEV}, {"../escape", EXDEV}, {"file/x", ENOTDIR},
  };
  for (const bool openat2 : {true, false}) {
    UseOpenat2(openat2);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.relative) + (openat2 ? " (openat2)" : " (walk)"));
      errno = 0;
      EXPECT_EQ(MakeFoldersBeneath(base, c.relative), c.error == 0);
      if (c.error != 0) {
        EXPECT_EQ(errno, c.error) << strerror(errno);
      }
    }
  }
  UseOpenat2(true);
  EXPECT_TRUE(IsFolder(base + "a/b/c"));
  EXPECT_TRUE(IsFolder(base + "a/b/d"));
  EXPECT_EQ(ListFolder(dir / "elsewhere"), Names{});
  EXPECT_EQ(ListFolder(dir.path()), (Names{"elsewhere", "out"}));
}

// A temporary file of the program for target: "." + key + mark + slot.
std::string TempNameFor(const std::string& target, int slot) {
  return "." + TempFileKey(target) + ".tarnwick-" + std::to_string(slot);
}

TEST(TempFilesTest, OnlyProvableLeftoversAreRemoved) {
  TempDir dir, aside;
  // What users and other programs keep beside an output, in every shape a
  // temporary file of an earlier edition had.
  for (const char* name : {".a.tga.backup", ".a.tga.Draft1", ".a.tga.Xy12Zq"}) WriteFile(dir / name, "mine");
  WriteFile(dir / TempNameFor("a.tga", 0), "left by a killed run");
  WriteFile(dir / TempNameFor("b.tga", 0), "left for another target");
  WriteFile(dir / TempNameFor("a.tga", 1), "being written");
  ASSERT_EQ(mkdir((dir / TempNameFor("a.tga", 2)).c_str(), 0755), 0);
  WriteFile(aside / "precious", "not below the folder");
  ASSERT_EQ(symlink((aside / "precious").c_str(), (dir / TempNameFor("a.tga", 3)).c_str()), 0);
  // The live file's writer holds its lock, on an open file of its own as
  // another process would.
  const int live = open((dir / TempNameFor("a.tga", 1)).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  ASSERT_TRUE(WriteFileAtomically(dir / "a.tga", "output", false));
  EXPECT_EQ(ListFolder(dir.path()),
            (Names{".a.tga.Draft1", ".a.tga.Xy12Zq", ".a.tga.backup", TempNameFor("a.tga", 1), TempNameFor("a.tga", 2),
                   TempNameFor("a.tga", 3), TempNameFor("b.tga", 0), "a.tga"}));
  EXPECT_EQ(ReadFile(dir / TempNameFor("a.tga", 1)), "being written");
  EXPECT_EQ(ReadFile(aside / "precious"), "not below the folder");
  close(live);

  // Long names: two targets alike in their first 200 characters keep
  // their own keys, and the name stays within NAME_MAX.
  const std::string stem(210, 'x');
  const std::string first = stem + "1.tga", second = stem + "2.tga";
  EXPECT_NE(TempFileKey(first), TempFileKey(second));
  EXPECT_LE(TempNameFor(first, 0).size(), size_t{NAME_MAX});
  EXPECT_EQ(TempFileKey("a.tga"), "a.tga");
  TempDir longNames;
  WriteFile(longNames / TempNameFor(first, 0), "left");
  ASSERT_TRUE(WriteFileAtomically(longNames / second, "2", false));
  EXPECT_EQ(ListFolder(longNames.path()), (Names{TempNameFor(first, 0), second}));
  ASSERT_TRUE(WriteFileAtomically(longNames / first, "1", false));
  EXPECT_EQ(ListFolder(longNames.path()), (Names{first, second}));
}

TEST(TempFilesTest, OnASharedFileSystemOnlyOldLeftoversGo) {
  // A free lock proves nothing where another machine may write: a recent
  // file stays, one untouched for two days goes.
  TempDir dir;
  WriteFile(dir / TempNameFor("a.tga", 0), "maybe written elsewhere");
  WriteFile(dir / TempNameFor("a.tga", 1), "long dead");
  const struct timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 2 * 24 * 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / TempNameFor("a.tga", 1)).c_str(), old, 0), 0);
  TreatFoldersAsShared(1);
  const bool written = WriteFileAtomically(dir / "a.tga", "output", false);
  TreatFoldersAsShared(-1);
  ASSERT_TRUE(written);
  EXPECT_EQ(ListFolder(dir.path()), (Names{TempNameFor("a.tga", 0), "a.tga"}));
}

TEST(NoReplaceTest, TwoWritersRaceForOneNameAndNeitherReplaces) {
  // renameat2 as the kernel gives it, and refused as on file systems
  // without it (then a hard link commits).
  for (const bool renameat2 : {true, false}) {
    SCOPED_TRACE(renameat2 ? "renameat2" : "link");
    if (!renameat2)
      FileSystemCalls().renameat2 = [](int, const char*, int, const char*, unsigned) { return errno = EINVAL, -1; };
    TempDir dir;
    const std::string target = dir / "out.tga";
    for (int round = 0; round < 40; ++round) {
      const bool same = round % 2 == 0;
      std::filesystem::remove(target);
      std::atomic<int> ready{0};
      bool won[2] = {}, sameBytes[2] = {};
      int error[2] = {};
      const auto writer = [&](int i) {
        const std::string bytes = same ? std::string("same bytes") : "writer " + std::to_string(i);
        NoReplaceCommits keep(true);
        AtomicFile file(target);
        file.Write(bytes.data(), bytes.size());
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        ClearFileError();
        won[i] = file.Commit(true);
        error[i] = LastFileError();
        sameBytes[i] = LastCommitFoundSameBytes();
      };
      std::thread a(writer, 0), b(writer, 1);
      a.join();
      b.join();
      ASSERT_NE(won[0], won[1]) << round;
      const int winner = won[0] ? 0 : 1, loser = 1 - winner;
      EXPECT_EQ(error[loser], EEXIST);
      EXPECT_EQ(sameBytes[loser], same);
      EXPECT_EQ(error[winner], 0);
      EXPECT_EQ(ReadFile(target), same ? std::string("same bytes") : "writer " + std::to_string(winner));
      EXPECT_EQ(ListFolder(dir.path()), Names{"out.tga"});
    }
    // Outside the scope a commit replaces, as it always did.
    ASSERT_TRUE(WriteFileAtomically(target, "replaced", true));
    EXPECT_EQ(ReadFile(target), "replaced");
    RestoreSystemCalls();
  }
}

TEST(FileBasicsTest, LexicallyNormalPaths) {
  const struct {
    const char* path;
    const char* normal;
  } cases[] = {
      {"/a/./b//../c", "/a/c"},
      {"/a/b/", "/a/b/"},
      {"a/../../b", "../b"},
      {"/../a", "/a"},
      {"./a.jpg", "a.jpg"},
      {"/", "/"},
      {".", "."},
      {"a/..", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(LexicallyNormal(c.path), c.normal) << c.path;
}

// The one reader of whole files: what it reads, what it refuses, and that
// it asks for memory only for a file with bytes in it.
TEST(ReadRegularFileTest, ReadsRefusesAndCuts) {
  TempDir dir;
  WriteFile(dir / "ten", "0123456789");
  WriteFile(dir / "empty", "");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    uint64_t limit;
    FileCut cut;
    int64_t result;
    const char* bytes;
    int asked;  // size handed to the buffer, -1 when never asked
  } cases[] = {
      {"ten", 10, FileCut::Refuse, 10, "0123456789", 10},
      {"ten", 9, FileCut::Refuse, -1, "", -1},
      {"ten", 4, FileCut::ReadTheStart, 4, "0123", 4},
      {"empty", 10, FileCut::Refuse, 0, "", -1},
      {"fifo", 10, FileCut::Refuse, -1, "", -1},
      {"missing", 10, FileCut::Refuse, -1, "", -1},
      {"", 10, FileCut::Refuse, -1, "", -1},  // the folder itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
    std::string memory;
    int asked = -1;
    const int64_t got = ReadRegularFile(dir / c.name, c.limit, c.cut, [&](size_t size) {
      asked = static_cast<int>(size);
      memory.resize(size);
      return reinterpret_cast<uint8_t*>(memory.data());
    });
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(asked, c.asked);
    if (got > 0) EXPECT_EQ(memory.substr(0, static_cast<size_t>(got)), c.bytes);
  }
  // No memory for the bytes: the read fails.
  EXPECT_EQ(ReadRegularFile(dir / "ten", 10, FileCut::Refuse, [](size_t) { return static_cast<uint8_t*>(nullptr); }),
            -1);
}

}  // namespace
}  // namespace tarnwick
