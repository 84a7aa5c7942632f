// The system-call seam seen from a real batch: a call that a signal
// interrupts is made again without a trace, and every other failing call,
// put in the table for one run over a real folder tree, comes out as the
// reason its batch line carries, with nothing half written left behind.
#include "platform/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "core/formats.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/scratch_file.h"
#include "support/fixtures.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The real calls, for fakes that fail some calls and pass the others on.
const SystemCalls kReal = FileSystemCalls();
std::atomic<unsigned> gCalls{0};

// Two calls of every three of one entry fail with EINTR before they reach
// the real call, as calls do that signals interrupt: twice in a row, so
// that no second attempt of the caller's own (the whole-file read after
// the streamed one) can hide a missing retry.
template <auto Entry>
struct Interrupt;
template <typename R, typename... A, R (*SystemCalls::*Entry)(A...)>
struct Interrupt<Entry> {
  static R Call(A... args) {
    if (gCalls.fetch_add(1) % 3 != 2) return errno = EINTR, static_cast<R>(-1);
    return (kReal.*Entry)(args...);
  }
};
template <auto Entry>
void InterruptTwiceInThree() {
  FileSystemCalls().*Entry = &Interrupt<Entry>::Call;
}

bool Named(const char* path, std::string_view name) {
  const std::string_view p(path);
  return p.size() >= name.size() && p.substr(p.size() - name.size()) == name &&
         (p.size() == name.size() || p[p.size() - name.size() - 1] == '/');
}

// A kernel without openat2.
void NoOpenat2() {
  FileSystemCalls().openat2 = [](int, const char*, open_how*, size_t) -> long { return errno = ENOSYS, -1; };
}

class SystemCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RebuildAcceptedInputs();
    test::MakeJpeg(in + "a.jpg", 40, 30);
    test::MakeJpeg(in + "sub/b.jpg", 24, 16);
    gCalls = 0;
  }
  void TearDown() override { RestoreSystemCalls(); }
  // One quiet recursive batch of in into out, with the table as the case
  // left it for the run only.
  test::RunResult Batch(const std::function<void()>& fault, const Names& more = {}) {
    fs::remove_all(out);
    fs::create_directories(out);
    if (linkedSubfolder) {
      fs::create_directories(out + "real");
      fs::create_directory_symlink("real", out + "sub");
    }
    Names args{"-q", "--input-folder=" + in, "--recursive", "-o", out};
    args.insert(args.end(), more.begin(), more.end());
    if (fault) fault();
    test::RunResult r = test::RunHere(args);
    RestoreSystemCalls();
    return r;
  }
  // Every file below out with its bytes.
  std::vector<std::pair<std::string, std::string>> Outputs() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : test::ListTree(out)) files.emplace_back(name, test::ReadFile(out + name));
    return files;
  }

  test::TempDir dir;
  const std::string in = dir / "in/";
  const std::string out = dir / "out/";
  bool linkedSubfolder = false;
};

// A signal in the middle of a read, an open or a write costs nothing: the
// batch writes the same bytes as an undisturbed one, and says nothing.
TEST_F(SystemCallsTest, InterruptedCallsAreMadeAgain) {
  const test::RunResult clean = Batch(nullptr);
  ASSERT_EQ(clean.exitCode, 0) << clean.out;
  ASSERT_EQ(test::ListTree(out), (Names{"a.tga", "sub/b.tga"}));
  const auto expected = Outputs();
  const struct {
    const char* name;
    void (*fault)();
  } cases[] = {
      {"read", &InterruptTwiceInThree<&SystemCalls::read>},
      {"open", &InterruptTwiceInThree<&SystemCalls::open>},
      {"openat", &InterruptTwiceInThree<&SystemCalls::openat>},
      {"write", &InterruptTwiceInThree<&SystemCalls::write>},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls = 0;
    const test::RunResult r = Batch(c.fault, {"--jobs=1"});
    EXPECT_GT(gCalls.load(), 1u);  // the fault was met
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Outputs(), expected);
  }
}

// Each failing call gives the reason a person reads for it, names the file
// or folder it hit, and leaves no partial or temporary file in the output.
TEST_F(SystemCallsTest, EachFailingCallCarriesItsReason) {
  const std::string a = in + "a.jpg", b = in + "sub/b.jpg";
  const struct {
    const char* name;
    std::function<void()> fault;
    Names failed;  // the files or folders reported, each for the reason
    FailReason reason;
    Names outputs;         // what the output folder holds afterwards
    bool linkedSubfolder;  // the output's "sub" a link to its "real"
  } cases[] = {
      // Reading the inputs.
      {"read EIO",
       [] { FileSystemCalls().read = [](int, void*, size_t) -> long { return errno = EIO, -1; }; },
       {a, b},
       FailReason::Unreadable,
       {},
       false},
      {"open EACCES",
       [] {
         FileSystemCalls().open = [](const char* path, int flags, mode_t mode) {
           return Named(path, "a.jpg") ? (errno = EACCES, -1) : kReal.open(path, flags, mode);
         };
       },
       {a},
       FailReason::Unreadable,
       {"sub/b.tga"},
       false},
      {"fstat EIO",
       [] { FileSystemCalls().fstat = [](int, struct stat*) { return errno = EIO, -1; }; },
       {a, b},
       FailReason::Unreadable,
       {},
       false},
      // Writing the outputs.
      {"write ENOSPC",
       [] { FileSystemCalls().write = [](int, const void*, size_t) -> long { return errno = ENOSPC, -1; }; },
       {a, b},
       FailReason::DiskFull,
       {},
       false},
      {"write of nothing",
       [] { FileSystemCalls().write = [](int, const void*, size_t) -> long { return 0; }; },
       {a, b},
       FailReason::DiskFull,
       {},
       false},
      {"openat EACCES",
       [] { FileSystemCalls().openat = [](int, const char*, int, mode_t) { return errno = EACCES, -1; }; },
       {a, b},
       FailReason::OutputFolder,
       {},
       false},
      {"renameat EIO",
       [] { FileSystemCalls().renameat = [](int, const char*, int, const char*) { return errno = EIO, -1; }; },
       {a, b},
       FailReason::OutputFolder,
       {},
       false},
      // Walking the input folder: the folder is reported, the rest converted.
      {"opendir EACCES",
       [] {
         FileSystemCalls().opendir = [](const char* path) -> DIR* {
           return Named(path, "sub/") ? (errno = EACCES, nullptr) : kReal.opendir(path);
         };
       },
       {in + "sub"},
       FailReason::Unreadable,
       {"a.tga"},
       false},
      {"readdir EIO",
       [] {
         FileSystemCalls().readdir = [](DIR* folder) -> dirent* {
           dirent* entry = kReal.readdir(folder);
           return entry != nullptr && std::strcmp(entry->d_name, "b.jpg") == 0 ? (errno = EIO, nullptr) : entry;
         };
       },
       {in + "sub"},
       FailReason::Unreadable,
       {"a.tga"},
       false},
      {"fstatat EACCES",
       [] {
         FileSystemCalls().fstatat = [](int folder, const char* name, struct stat* st, int flags) {
           return std::strcmp(name, "b.jpg") == 0 ? (errno = EACCES, -1) : kReal.fstatat(folder, name, st, flags);
         };
       },
       {in + "sub"},
       FailReason::Unreadable,
       {"a.tga"},
       false},
      // Walking below the output folder by hand, where openat2 is missing:
      // the link in the way cannot be read.
      {"readlinkat EIO",
       [] {
         NoOpenat2();
         FileSystemCalls().readlinkat = [](int, const char*, char*, size_t) -> long { return errno = EIO, -1; };
       },
       {b},
       FailReason::OutputFolder,
       {"a.tga"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    linkedSubfolder = c.linkedSubfolder;
    const test::RunResult r = Batch(c.fault);
    EXPECT_EQ(r.exitCode, 1);
    for (const std::string& failed : c.failed) EXPECT_TRUE(test::ReportsFailure(r.out, failed, c.reason));
    // A batch that converted nothing says so last.
    const Names lines = test::Lines(r.out);
    EXPECT_EQ(lines.size(), c.failed.size() + (c.outputs.empty() ? 1 : 0)) << r.out;
    if (c.outputs.empty() && !lines.empty()) EXPECT_EQ(lines.back(), "Conversion stopped");
    EXPECT_EQ(test::ListTree(out), c.outputs);
  }
}

// Without openat2 the walk below the output folder reads the link itself
// and lands where the kernel would; an entry of the input walk that
// vanished before it was looked at is no fault.
TEST_F(SystemCallsTest, FallbacksAndVanishedEntriesAreNoFault) {
  linkedSubfolder = true;
  const test::RunResult walked = Batch(&NoOpenat2);
  EXPECT_EQ(walked.exitCode, 0) << walked.out;
  EXPECT_EQ(test::ListTree(out), (Names{"a.tga", "real/b.tga"}));

  linkedSubfolder = false;
  const test::RunResult vanished = Batch([] {
    FileSystemCalls().fstatat = [](int folder, const char* name, struct stat* st, int flags) {
      return std::strcmp(name, "b.jpg") == 0 ? (errno = ENOENT, -1) : kReal.fstatat(folder, name, st, flags);
    };
  });
  EXPECT_EQ(vanished.exitCode, 0) << vanished.out;
  EXPECT_EQ(vanished.out, "");
  EXPECT_EQ(test::ListTree(out), Names{"a.tga"});
}

// The calls below the batch that retry through the same rule: a scratch
// file's reads and writes (short ones too), its creation, the guard's lock
// and a commit that keeps an existing name. Each is interrupted twice in
// three calls and still does its work; a real failure still fails.
long ShortPwrite(int fd, const void* data, size_t size, off_t offset) {
  if (gCalls.fetch_add(1) % 3 != 2) return errno = EINTR, -1;
  return kReal.pwrite(fd, data, std::min<size_t>(size, 3), offset);
}
long ShortPread(int fd, void* data, size_t size, off_t offset) {
  if (gCalls.fetch_add(1) % 3 != 2) return errno = EINTR, -1;
  return kReal.pread(fd, data, std::min<size_t>(size, 3), offset);
}

TEST_F(SystemCallsTest, RetriesBelowTheBatch) {
  InterruptTwiceInThree<&SystemCalls::open>();
  FileSystemCalls().pwrite = &ShortPwrite;
  FileSystemCalls().pread = &ShortPread;
  {
    ScratchFile scratch(dir.path());
    ASSERT_TRUE(scratch.IsOpen());
    const std::string bytes = "rows that did not fit";
    EXPECT_TRUE(scratch.WriteAt(bytes.data(), bytes.size(), 7));
    std::string back(bytes.size(), '\0');
    EXPECT_TRUE(scratch.ReadAt(back.data(), back.size(), 7));
    EXPECT_EQ(back, bytes);
    FileSystemCalls().pwrite = [](int, const void*, size_t, off_t) -> long { return errno = EIO, -1; };
    EXPECT_FALSE(scratch.WriteAt(bytes.data(), bytes.size(), 0));
    FileSystemCalls().pwrite = [](int, const void*, size_t, off_t) -> long { return 0; };
    EXPECT_FALSE(scratch.WriteAt(bytes.data(), bytes.size(), 0));
    // Past the end: nothing to read is a failure, not an endless wait.
    EXPECT_FALSE(scratch.ReadAt(back.data(), back.size(), 1000));
  }
  RestoreSystemCalls();

  // The guard's lock: interrupted, it is taken; held elsewhere, busy; a
  // file system without locks leaves the run unguarded.
  const struct {
    const char* name;
    void (*fault)();
    InstanceLock::State state;
  } locks[] = {
      {"interrupted", &InterruptTwiceInThree<&SystemCalls::flock>, InstanceLock::State::Held},
      {"held elsewhere", [] { FileSystemCalls().flock = [](int, int) { return errno = EWOULDBLOCK, -1; }; },
       InstanceLock::State::Busy},
      {"no locks", [] { FileSystemCalls().flock = [](int, int) { return errno = ENOLCK, -1; }; },
       InstanceLock::State::Unavailable},
  };
  for (const auto& c : locks) {
    SCOPED_TRACE(c.name);
    gCalls = 0;
    c.fault();
    const InstanceLock lock("seam test");
    EXPECT_EQ(lock.state(), c.state);
    RestoreSystemCalls();
  }

  // A commit that keeps an existing name, its rename interrupted.
  InterruptTwiceInThree<&SystemCalls::renameat2>();
  {
    const NoReplaceCommits keep(true);
    AtomicFile file(dir / "kept.tga");
    ASSERT_TRUE(file.Write("first", 5));
    EXPECT_TRUE(file.Commit(false));
    AtomicFile second(dir / "kept.tga");
    ASSERT_TRUE(second.Write("second", 6));
    ClearFileError();
    EXPECT_FALSE(second.Commit(false));
    EXPECT_EQ(LastFileError(), EEXIST);
  }
  EXPECT_EQ(test::ReadFile(dir / "kept.tga"), "first");
  EXPECT_EQ(test::ListFolder(dir.path()), (Names{"in", "kept.tga"}));
}

// The helper itself: it names the reason a line carried when it is not
// the one expected, and a file no line reports.
TEST(ReportsFailureTest, SaysWhatTheLineCarried) {
  const std::string out = "Failed: /in/a.jpg: disk full\nFailed: /in/b.jpg: cannot be read\n";
  EXPECT_TRUE(test::ReportsFailure(out, "/in/a.jpg", FailReason::DiskFull));
  EXPECT_TRUE(test::ReportsFailure(out, "/in/b.jpg", FailReason::Unreadable));
  const auto wrong = test::ReportsFailure(out, "/in/a.jpg", FailReason::Unreadable);
  EXPECT_FALSE(wrong);
  EXPECT_STREQ(wrong.message(), "/in/a.jpg failed with \"disk full\", not \"cannot be read\"");
  EXPECT_FALSE(test::ReportsFailure(out, "/in/c.jpg", FailReason::Unreadable));
  EXPECT_FALSE(test::ReportsFailure(out, "/in/a", FailReason::DiskFull));
}

}  // namespace
}  // namespace tarnwick
