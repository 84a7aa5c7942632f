#include "platform/files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/retry.h"

namespace tarnwick {
namespace {

// Calls that a signal may interrupt are made again.
int OpenFile(const char* path, int flags) {
  return RetryOnEintr([&] { return FileSystemCalls().open(path, flags, 0); });
}

int OpenAt(int folder, const char* path, int flags, mode_t mode) {
  return RetryOnEintr([&] { return FileSystemCalls().openat(folder, path, flags, mode); });
}

int SyncFile(int fd) {
  return RetryOnEintr([&] { return FileSystemCalls().fsync(fd); });
}

thread_local int tLastFileError = 0;
// Commits on this thread do not replace (NoReplaceCommits); the last one
// refused found the same bytes under the name.
thread_local bool tNoReplace = false;
thread_local bool tSameBytes = false;

void NoteFileError(int error) { tLastFileError = error != 0 ? error : EIO; }

// The temporary files being written, in slots a signal handler can read
// without locks: a slot's folder and name are complete before its state
// says so. Each of a batch's workers (at most 256) may hold one file
// written ahead of its turn, besides the one in its turn and the report.
constexpr int kLiveSlots = 320;
struct LiveSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 names a live file
  int folder = -1;
  char name[NAME_MAX + 1];
};
LiveSlot gLive[kLiveSlots];
// Files being made and registered right now, and whether the process is
// ending (then no new one is made).
std::atomic<int> gCreating{0};
std::atomic<bool> gEnding{false};

int RegisterLive(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (int i = 0; i < kLiveSlots; ++i) {
    int expected = 0;
    if (!gLive[i].state.compare_exchange_strong(expected, 1)) continue;
    gLive[i].folder = folder;
    std::memcpy(gLive[i].name, name.c_str(), name.size() + 1);
    gLive[i].state.store(2);
    return i;
  }
  return -1;  // more files at once than slots: that one is not guarded
}

void UnregisterLive(int slot) {
  if (slot >= 0) gLive[slot].state.store(0);
}

// True when this process writes a file of that name right now: in a shared
// folder whose locks are only per process, the cleaner must not take it.
bool IsOwnLiveName(std::string_view name) {
  for (const LiveSlot& slot : gLive)
    if (slot.state.load() == 2 && name == slot.name) return true;
  return false;
}

// A temporary file is "." + the target's key + kTempMark + a slot number.
// The numbers are tried from 0, so a writer finds the leftovers of its
// target by name, without listing a folder that may hold millions of files.
constexpr std::string_view kTempMark = ".tarnwick-";
constexpr int kTempSlots = 64;   // writers of one target at once
constexpr int kProbedSlots = 8;  // where leftovers are looked for
constexpr size_t kKeyedNameMax = 120;

std::string TempName(const std::string& key, int slot) {
  return "." + key + std::string(kTempMark) + std::to_string(slot);
}

// A file untouched this long has outlived any conversion: on a shared file
// system, where a lock taken here need not see a writer on another
// machine, only such a file may be called a leftover.
constexpr time_t kLeftoverAgeSeconds = 24 * 60 * 60;
std::atomic<int> gSharedFolders{-1};  // -1: ask the file system

bool IsSharedFileSystem(int folder) {
  const int forced = gSharedFolders.load();
  if (forced >= 0) return forced == 1;
  struct statfs fs {};
  if (FileSystemCalls().fstatfs(folder, &fs) != 0) return true;
  // NFS, SMB/CIFS (two), FUSE, Ceph, AFS, Coda, 9P, GFS2, OCFS2, Lustre,
  // GPFS: file systems that other machines may write at the same time.
  static constexpr unsigned long kShared[] = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42, 0x65735546,
                                              0x00C36400, 0x5346414F, 0x73757245, 0x01021997, 0x01161970,
                                              0x7461636F, 0x0BD00BD0, 0x47504653};
  const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
  return std::find(std::begin(kShared), std::end(kShared), type) != std::end(kShared);
}

// Removes one temporary file of folder when it is provably a leftover: a
// regular file of this user, made by no live writer of this process, whose
// writer's lock can be taken, and, on a shared file system, untouched for
// longer than any conversion takes.
void RemoveIfLeftover(int folder, const char* name, bool shared) {
  if (IsOwnLiveName(name)) return;
  const int fd = OpenAt(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return;
  struct stat st {
  }, now{};
  const bool leftover = FileSystemCalls().fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                        FileSystemCalls().flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                        (!shared || st.st_mtim.tv_sec + kLeftoverAgeSeconds < ::time(nullptr));
  // The name must still be the file that was locked.
  if (leftover && FileSystemCalls().fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
      now.st_ino == st.st_ino)
    FileSystemCalls().unlinkat(folder, name, 0);
  FileSystemCalls().close(fd);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const long n = RetryOnEintr([&] { return FileSystemCalls().write(fd, data, size); });
    if (n <= 0) {
      NoteFileError(n < 0 ? errno : ENOSPC);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

constexpr size_t kBufferSize = 1 << 20;
constexpr size_t kDirectWrite = kBufferSize / 4;

// Gives the temporary file the target's name unless that name exists:
// renameat2 where the file system has it, else a hard link (which never
// replaces either) and the temporary name removed.
int CommitNoReplace(int folder, const std::string& temp, const std::string& name) {
  const int result = RetryOnEintr(
      [&] { return FileSystemCalls().renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE); });
  if (result == 0 || (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) return result;
  if (FileSystemCalls().linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0) return -1;
  FileSystemCalls().unlinkat(folder, temp.c_str(), 0);
  return 0;
}

// True when the regular file name in folder holds exactly the bytes of fd.
bool SameBytes(int fd, int folder, const std::string& name) {
  const int other = OpenAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (other < 0) return false;
  struct stat a {
  }, b{};
  bool same = FileSystemCalls().fstat(fd, &a) == 0 && FileSystemCalls().fstat(other, &b) == 0 && S_ISREG(b.st_mode) &&
              a.st_size == b.st_size;
  char mine[16384], theirs[16384];
  for (off_t at = 0; same && at < a.st_size;) {
    const ssize_t n = FileSystemCalls().pread(fd, mine, sizeof mine, at);
    const ssize_t m = n > 0 ? FileSystemCalls().pread(other, theirs, static_cast<size_t>(n), at) : -1;
    same = n > 0 && m == n && std::memcmp(mine, theirs, static_cast<size_t>(n)) == 0;
    at += n;
  }
  FileSystemCalls().close(other);
  return same;
}

bool gUseOpenat2 = true;

std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The walk for kernels without openat2: one level at a time, never
// following a link by the kernel. A link is read and its text walked in
// its place, relative to the folder that holds it; an absolute link or a
// ".." above base ends the walk with EXDEV, too many links with ELOOP, as
// openat2 ends them. Takes ownership of root.
int WalkBeneath(int root, std::vector<std::string> rest) {
  std::vector<int> stack{root};
  const auto fail = [&stack](int error) {
    for (int fd : stack) FileSystemCalls().close(fd);
    errno = error;
    return -1;
  };
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.erase(rest.begin());
    if (part == ".") continue;
    if (part == "..") {
      if (stack.size() == 1) return fail(EXDEV);
      FileSystemCalls().close(stack.back());
      stack.pop_back();
      continue;
    }
    const int next = OpenAt(stack.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (next >= 0) {
      stack.push_back(next);
      continue;
    }
    const int error = errno;
    struct stat st {};
    if (FileSystemCalls().fstatat(stack.back(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno);
    if (!S_ISLNK(st.st_mode)) return fail(error);
    if (++links > 40) return fail(ELOOP);
    char target[PATH_MAX + 1];
    const ssize_t n = FileSystemCalls().readlinkat(stack.back(), part.c_str(), target, PATH_MAX);
    if (n <= 0) return fail(n < 0 ? errno : ENOENT);
    if (target[0] == '/') return fail(EXDEV);
    std::vector<std::string> spliced = PathParts(std::string_view(target, static_cast<size_t>(n)));
    rest.insert(rest.begin(), spliced.begin(), spliced.end());
  }
  const int found = stack.back();
  stack.pop_back();
  for (int fd : stack) FileSystemCalls().close(fd);
  return found;
}

}  // namespace

void UseOpenat2(bool use) { gUseOpenat2 = use; }

int OpenRegularFile(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Non-blocking only for the open: a FIFO would wait there for a writer.
  const int fd = OpenFile(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  const int flags = FileSystemCalls().fcntl(fd, F_GETFL, 0);
  if (FileSystemCalls().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      FileSystemCalls().fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    FileSystemCalls().close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

int OpenFolderBeneath(const std::string& base, std::string_view relative) {
  const int root = OpenFile(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return -1;
  std::vector<std::string> parts = PathParts(relative);
  if (parts.empty()) return root;
  if (gUseOpenat2) {
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = FileSystemCalls().openat2(root, joined.c_str(), &how, sizeof how);
    // Without openat2 (or where a filter forbids it) the walk below does
    // the same.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
      FileSystemCalls().close(root);
      return static_cast<int>(fd);
    }
  }
  return WalkBeneath(root, std::move(parts));
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || FileSystemCalls().stat(path.c_str(), &st) != 0) return kFileMissing;
  if (S_ISDIR(st.st_mode)) return kFileIsFolder;
  return static_cast<int64_t>(st.st_size);
}

bool IsFolder(const std::string& path) { return FileSize(path) == kFileIsFolder; }

std::optional<int32_t> FileDate(const std::string& path) {
  struct stat st {};
  if (FileSystemCalls().stat(path.c_str(), &st) != 0 || !TimeFitsDate(st.st_mtim.tv_sec)) return std::nullopt;
  return DateFromTime(st.st_mtim.tv_sec);
}

bool SetFileDate(const std::string& path, int32_t date) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = TimeFromDate(date);
  times[1].tv_nsec = 0;
  return FileSystemCalls().utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool CopyFileTime(const std::string& from, const std::string& to) {
  struct stat st {};
  if (FileSystemCalls().stat(from.c_str(), &st) != 0) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = st.st_mtim;
  return FileSystemCalls().utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool MakeFolder(const std::string& path) {
  if (IsFolder(path)) return true;
  return FileSystemCalls().mkdir(path.c_str(), 0777) == 0 || IsFolder(path);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (FileSystemCalls().stat(a.c_str(), &sa) != 0 || FileSystemCalls().stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string LexicallyNormal(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string> kept;
  for (std::string& part : PathParts(path)) {
    if (part == ".") continue;
    if (part == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (part != ".." || !absolute) {
      kept.push_back(std::move(part));
    }
  }
  std::string normal = absolute ? "/" : "";
  for (const std::string& part : kept) normal += part + "/";
  if (!normal.empty() && normal != "/" && (path.empty() || path.back() != '/')) normal.pop_back();
  if (normal.empty() && !path.empty()) normal = path.back() == '/' ? "./" : ".";
  return normal;
}

std::string ProgramFolder() {
  char buf[PATH_MAX + 1];
  const ssize_t n = FileSystemCalls().readlinkat(AT_FDCWD, "/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string CurrentFolder() {
  char buf[PATH_MAX + 1];
  if (FileSystemCalls().getcwd(buf, sizeof buf) == nullptr) return "./";
  std::string folder(buf);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

long ReadSome(int fd, void* data, size_t size) {
  return RetryOnEintr([&] { return FileSystemCalls().read(fd, data, size); });
}

long ReadFully(int fd, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  size_t got = 0;
  while (got < size) {
    const long n = ReadSome(fd, bytes + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

int64_t ReadRegularFile(const std::string& path, uint64_t maxBytes, FileCut cut,
                        const std::function<uint8_t*(size_t size)>& buffer) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return -1;
  struct stat st {};
  if (FileSystemCalls().fstat(fd, &st) != 0 || st.st_size < 0 ||
      (cut == FileCut::Refuse && static_cast<uint64_t>(st.st_size) > maxBytes)) {
    FileSystemCalls().close(fd);
    return -1;
  }
  // What the file held when it was opened, or less if it shrinks meanwhile.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), maxBytes));
  uint8_t* data = want > 0 ? buffer(want) : nullptr;
  const long got = want == 0 ? 0 : data == nullptr ? -1 : ReadFully(fd, data, want);
  FileSystemCalls().close(fd);
  return got;
}

FileContents::FileContents(const std::string& path, uint64_t maxBytes) {
  std::unique_ptr<uint8_t[]> data;
  const int64_t got = ReadRegularFile(path, maxBytes, FileCut::Refuse, [&](size_t size) {
    data.reset(new (std::nothrow) uint8_t[size]);
    return data.get();
  });
  if (got <= 0) return;
  data_ = std::move(data);
  size_ = static_cast<size_t>(got);
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
  const size_t slash = target_.rfind('/');
  name_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
  if (!name_.empty()) OpenIn(OpenFile(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

AtomicFile::AtomicFile(std::string target, const std::string& base) : target_(std::move(target)) {
  if (target_.compare(0, base.size(), base) != 0) return;
  const std::string_view rest = std::string_view(target_).substr(base.size());
  const size_t slash = rest.rfind('/');
  name_ = std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
  if (!name_.empty())
    OpenIn(OpenFolderBeneath(base, slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash)));
}

void AtomicFile::OpenIn(int folder) {
  folderFd_ = folder;
  if (folder < 0) {
    NoteFileError(errno);
    return;
  }
  // A hidden name in the same folder, so the final rename never crosses a
  // file system; the name is kept short enough for NAME_MAX. Created
  // exclusively and never through a link, as mkstemp would, but with mode
  // 0666 like any new file, so the process umask decides the final
  // permissions without being read (reading it means setting it, which
  // races with other threads creating files).
  RemoveStaleTempFiles(folder, name_);
  // The file is made and registered as one step for RemoveLiveTempFiles,
  // which waits for it on another thread. On this thread the ending
  // signals wait until the step is done, or the wait would never end.
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
  gCreating.fetch_add(1);
  int error = EINTR;
  if (!gEnding.load()) {
    const std::string key = TempFileKey(name_);
    for (int slot = 0; slot < kTempSlots && fd_ < 0; ++slot) {
      tempName_ = TempName(key, slot);
      const int fd = OpenAt(folder, tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno != EEXIST) break;
        continue;
      }
      // Locked for the file's whole life, so that no cleaner takes it. A
      // cleaner that found it in the moment before the lock holds the lock
      // or has removed the file: then the next slot, and the cleaner
      // decides on this one (a name removed here might already be another
      // writer's). Where locks fail altogether the file is written
      // unlocked; no cleaner can take its lock either.
      struct stat st {};
      const bool locked = FileSystemCalls().flock(fd, LOCK_EX | LOCK_NB) == 0;
      if ((!locked && errno == EWOULDBLOCK) || FileSystemCalls().fstat(fd, &st) != 0 || st.st_nlink == 0) {
        FileSystemCalls().close(fd);
        errno = EEXIST;
        continue;
      }
      fd_ = fd;
    }
    error = errno;
    if (fd_ >= 0) liveSlot_ = RegisterLive(folder, tempName_);
  }
  gCreating.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd_ < 0) {
    NoteFileError(error);
    tempName_.clear();
    return;
  }
  // The buffer is an optimisation; without memory for it writes go straight
  // to the file.
  try {
    buffer_.reserve(kBufferSize);
  } catch (const std::bad_alloc&) {
  }
}

AtomicFile::~AtomicFile() {
  // Removed while still locked, and unregistered before its folder closes.
  if (!tempName_.empty()) FileSystemCalls().unlinkat(folderFd_, tempName_.c_str(), 0);
  UnregisterLive(liveSlot_);
  if (fd_ >= 0) FileSystemCalls().close(fd_);
  if (folderFd_ >= 0) FileSystemCalls().close(folderFd_);
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  const char* bytes = static_cast<const char*>(data);
  // A large write goes straight to the file: through the buffer it would
  // only be copied once more.
  if (size >= kDirectWrite || buffer_.size() + size > kBufferSize) {
    if (!Flush()) return false;
    if (size >= kDirectWrite) {
      failed_ = !WriteAll(fd_, bytes, size);
      position_ += static_cast<long>(size);
      size_ = std::max(size_, position_);
      return !failed_;
    }
  }
  if (buffer_.capacity() < kBufferSize) {
    if (!Flush() || !WriteAll(fd_, bytes, size)) {
      failed_ = true;
      return false;
    }
  } else {
    buffer_.append(bytes, size);  // within the reserved capacity
  }
  position_ += static_cast<long>(size);
  size_ = std::max(size_, position_);
  return true;
}

bool AtomicFile::Seek(long offset, int origin) {
  if (fd_ < 0 || failed_ || !Flush()) return false;
  long target = origin == SEEK_SET ? offset : origin == SEEK_CUR ? position_ + offset : size_ + offset;
  if (target < 0 || FileSystemCalls().lseek(fd_, target, SEEK_SET) < 0) return false;
  position_ = target;
  return true;
}

bool AtomicFile::Flush() {
  if (!buffer_.empty() && !WriteAll(fd_, buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool AtomicFile::Commit(bool sync, bool syncFolder) {
  if (fd_ < 0 || !Flush()) return false;
  if (sync && SyncFile(fd_) != 0) {
    NoteFileError(errno);
    return false;
  }
  // The file stays open, and so locked, until its name is the target's.
  const bool replace = !tNoReplace;
  if ((replace ? FileSystemCalls().renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str())
               : CommitNoReplace(folderFd_, tempName_, name_)) != 0) {
    const int error = errno;
    tSameBytes = error == EEXIST && !replace && SameBytes(fd_, folderFd_, name_);
    NoteFileError(error);
    return false;
  }
  tempName_.clear();
  UnregisterLive(liveSlot_);
  liveSlot_ = -1;
  // The new name itself made durable too; a folder that cannot be synced
  // (some file systems refuse it) has its file synced all the same.
  if (syncFolder) SyncFile(folderFd_);
  const int fd = fd_;
  fd_ = -1;
  if (FileSystemCalls().close(fd) != 0) {
    NoteFileError(errno);
    return false;
  }
  return true;
}

bool AtomicFile::Sync() {
  if (fd_ < 0 || !Flush()) return false;
  if (SyncFile(fd_) == 0) return true;
  NoteFileError(errno);
  failed_ = true;
  return false;
}

bool AtomicFile::Retarget(const std::string& target) {
  const size_t slash = target_.rfind('/'), newSlash = target.rfind('/');
  const size_t folder = slash == std::string::npos ? 0 : slash + 1;
  if (fd_ < 0 || newSlash + 1 != folder || target.compare(0, folder, target_, 0, folder) != 0) return false;
  const std::string name = target.substr(folder);
  if (name.empty()) return false;
  target_ = target;
  name_ = name;
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, bool sync) {
  AtomicFile file(path);
  return file.IsOpen() && file.Write(bytes.data(), bytes.size()) && file.Commit(sync, sync);
}

int LastFileError() { return tLastFileError; }
void ClearFileError() {
  tLastFileError = 0;
  tSameBytes = false;
}

void RemoveLiveTempFiles() {
  gEnding.store(true);
  while (gCreating.load() > 0) {
  }
  for (LiveSlot& slot : gLive)
    if (slot.state.load() == 2) FileSystemCalls().unlinkat(slot.folder, slot.name, 0);
}

std::string TempFileKey(std::string_view name) {
  if (name.size() <= kKeyedNameMax) return std::string(name);
  // 64-bit FNV-1a of the whole name.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(name.substr(0, kKeyedNameMax - 20)) + "~" + hex;
}

void RemoveStaleTempFiles(int folder, const std::string& name) {
  if (folder < 0) return;
  const std::string key = TempFileKey(name);
  int shared = -1;  // asked once a candidate exists
  for (int slot = 0; slot < kProbedSlots; ++slot) {
    const std::string temp = TempName(key, slot);
    struct stat st {};
    if (FileSystemCalls().fstatat(folder, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (shared < 0) shared = IsSharedFileSystem(folder) ? 1 : 0;
    RemoveIfLeftover(folder, temp.c_str(), shared == 1);
  }
}

void TreatFoldersAsShared(int shared) { gSharedFolders.store(shared); }

bool MakeFoldersBeneath(const std::string& base, std::string_view relative) {
  // Each level is made in its parent as opened below base, so a link
  // planted on the way can never lead the new folder elsewhere.
  std::string below;
  for (const std::string& part : PathParts(relative)) {
    if (part == ".") continue;
    const int parent = OpenFolderBeneath(base, below);
    if (parent < 0) return false;
    const bool made = FileSystemCalls().mkdirat(parent, part.c_str(), 0777) == 0 || errno == EEXIST;
    const int error = errno;
    FileSystemCalls().close(parent);
    if (!made) {
      errno = error;
      return false;
    }
    below += (below.empty() ? "" : "/") + part;
  }
  const int folder = OpenFolderBeneath(base, below);
  if (folder < 0) return false;
  FileSystemCalls().close(folder);
  return true;
}

NoReplaceCommits::NoReplaceCommits(bool on) : previous_(tNoReplace) { tNoReplace = on; }
NoReplaceCommits::~NoReplaceCommits() { tNoReplace = previous_; }
bool LastCommitFoundSameBytes() { return tSameBytes; }

}  // namespace tarnwick
