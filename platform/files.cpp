#include "platform/files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/retry.h"

namespace tarnwick {
namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
long RealWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }
int RealOpenAt(int folder, const char* path, int flags, mode_t mode) { return ::openat(folder, path, flags, mode); }
long RealRead(int fd, void* data, size_t size) { return ::read(fd, data, size); }
int RealFstat(int fd, struct stat* st) { return ::fstat(fd, st); }

thread_local int tLastFileError = 0;

void NoteFileError(int error) { tLastFileError = error != 0 ? error : EIO; }

// The temporary files being written, in slots a signal handler can read
// without locks: a slot's path is complete before its state says so.
constexpr int kLiveSlots = 32;
struct LiveSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 names a live file
  char path[PATH_MAX];
};
LiveSlot gLive[kLiveSlots];
// Files being made and registered right now, and whether the process is
// ending (then no new one is made).
std::atomic<int> gCreating{0};
std::atomic<bool> gEnding{false};

int RegisterLive(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kLiveSlots; ++i) {
    int expected = 0;
    if (!gLive[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(gLive[i].path, path.c_str(), path.size() + 1);
    gLive[i].state.store(2);
    return i;
  }
  return -1;  // more files at once than slots: that one is not guarded
}

void UnregisterLive(int slot) {
  if (slot >= 0) gLive[slot].state.store(0);
}

// The six characters mkostemp puts in place of "XXXXXX".
bool IsTempSuffix(std::string_view s) {
  return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

constexpr SystemCalls kRealCalls{RealOpen, RealOpenAt, RealWrite, ::renameat, ::fsync,
                                 ::mkdir,  RealStat,   RealRead,  RealFstat};
SystemCalls gCalls = kRealCalls;

long RawWrite(int fd, const void* data, size_t size) { return gCalls.write(fd, data, size); }

// Calls that a signal may interrupt are made again.
int OpenFile(const char* path, int flags) {
  return RetryOnEintr([&] { return gCalls.open(path, flags, 0); });
}

int OpenAt(int folder, const char* path, int flags, mode_t mode) {
  return RetryOnEintr([&] { return gCalls.openat(folder, path, flags, mode); });
}

int SyncFile(int fd) {
  return RetryOnEintr([&] { return gCalls.fsync(fd); });
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const long n = RetryOnEintr([&] { return RawWrite(fd, data, size); });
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

bool gUseOpenat2 = true;

// Six characters for a temporary name, as mkstemp would choose them.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto seed = static_cast<uint64_t>(MonotonicMs()) ^ (static_cast<uint64_t>(::getpid()) << 20);
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 8) ^ i * 97);
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kChars[b % (sizeof kChars - 1)];
  return suffix;
}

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
// ".." above base ends the walk. Takes ownership of root.
int WalkBeneath(int root, std::vector<std::string> rest) {
  std::vector<int> stack{root};
  const auto fail = [&stack] {
    for (int fd : stack) ::close(fd);
    return -1;
  };
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.erase(rest.begin());
    if (part == ".") continue;
    if (part == "..") {
      if (stack.size() == 1) return fail();
      ::close(stack.back());
      stack.pop_back();
      continue;
    }
    const int next = OpenAt(stack.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (next >= 0) {
      stack.push_back(next);
      continue;
    }
    struct stat st {};
    if (::fstatat(stack.back(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) || ++links > 40)
      return fail();
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(stack.back(), part.c_str(), target, PATH_MAX);
    if (n <= 0 || target[0] == '/') return fail();
    std::vector<std::string> spliced = PathParts(std::string_view(target, static_cast<size_t>(n)));
    rest.insert(rest.begin(), spliced.begin(), spliced.end());
  }
  const int found = stack.back();
  stack.pop_back();
  for (int fd : stack) ::close(fd);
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
  const int flags = ::fcntl(fd, F_GETFL);
  if (gCalls.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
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
    const long fd = ::syscall(SYS_openat2, root, joined.c_str(), &how, sizeof how);
    // Without openat2 (or where a filter forbids it) the walk below does
    // the same.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
      ::close(root);
      return static_cast<int>(fd);
    }
  }
  return WalkBeneath(root, std::move(parts));
}

SystemCalls& FileSystemCalls() { return gCalls; }
void RestoreSystemCalls() { gCalls = kRealCalls; }

int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || gCalls.stat(path.c_str(), &st) != 0) return kFileMissing;
  if (S_ISDIR(st.st_mode)) return kFileIsFolder;
  return static_cast<int64_t>(st.st_size);
}

bool IsFolder(const std::string& path) { return FileSize(path) == kFileIsFolder; }

std::optional<int32_t> FileDate(const std::string& path) {
  struct stat st {};
  if (gCalls.stat(path.c_str(), &st) != 0 || !TimeFitsDate(st.st_mtim.tv_sec)) return std::nullopt;
  return DateFromTime(st.st_mtim.tv_sec);
}

bool SetFileDate(const std::string& path, int32_t date) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = TimeFromDate(date);
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool CopyFileTime(const std::string& from, const std::string& to) {
  struct stat st {};
  if (gCalls.stat(from.c_str(), &st) != 0) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = st.st_mtim;
  return ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool MakeFolder(const std::string& path) {
  if (IsFolder(path)) return true;
  return gCalls.mkdir(path.c_str(), 0777) == 0 || IsFolder(path);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (gCalls.stat(a.c_str(), &sa) != 0 || gCalls.stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string ProgramFolder() {
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string CurrentFolder() {
  char buf[PATH_MAX + 1];
  if (::getcwd(buf, sizeof buf) == nullptr) return "./";
  std::string folder(buf);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

int64_t ReadRegularFile(const std::string& path, uint64_t maxBytes, FileCut cut,
                        const std::function<uint8_t*(size_t size)>& buffer) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return -1;
  struct stat st {};
  if (gCalls.fstat(fd, &st) != 0 || st.st_size < 0 ||
      (cut == FileCut::Refuse && static_cast<uint64_t>(st.st_size) > maxBytes)) {
    ::close(fd);
    return -1;
  }
  // What the file held when it was opened, or less if it shrinks meanwhile.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), maxBytes));
  uint8_t* data = want > 0 ? buffer(want) : nullptr;
  size_t got = 0;
  bool failed = want > 0 && data == nullptr;
  while (!failed && got < want) {
    const long n = RetryOnEintr([&] { return gCalls.read(fd, data + got, want - got); });
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return failed ? -1 : static_cast<int64_t>(got);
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
  RemoveStaleTempFiles(target_);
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
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      tempName_.assign(1, '.');
      tempName_.append(name_, 0, 200).append(1, '.').append(RandomSuffix());
      fd_ = OpenAt(folder, tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    error = errno;
    if (fd_ >= 0) {
      temp_ = target_.substr(0, target_.size() - name_.size()) + tempName_;
      liveSlot_ = RegisterLive(temp_);
    }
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
  if (fd_ >= 0) ::close(fd_);
  if (!tempName_.empty()) ::unlinkat(folderFd_, tempName_.c_str(), 0);
  if (folderFd_ >= 0) ::close(folderFd_);
  UnregisterLive(liveSlot_);
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  const char* bytes = static_cast<const char*>(data);
  if (buffer_.size() + size > kBufferSize) {
    if (!Flush()) return false;
    if (size >= kBufferSize) {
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
  if (target < 0 || ::lseek(fd_, target, SEEK_SET) < 0) return false;
  position_ = target;
  return true;
}

bool AtomicFile::Flush() {
  if (!buffer_.empty() && !WriteAll(fd_, buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool AtomicFile::Commit(bool sync) {
  if (fd_ < 0 || !Flush()) return false;
  if (sync && SyncFile(fd_) != 0) {
    NoteFileError(errno);
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || gCalls.renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) {
    NoteFileError(errno);
    return false;
  }
  tempName_.clear();
  temp_.clear();
  UnregisterLive(liveSlot_);
  liveSlot_ = -1;
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, bool sync) {
  AtomicFile file(path);
  return file.IsOpen() && file.Write(bytes.data(), bytes.size()) && file.Commit(sync);
}

int LastFileError() { return tLastFileError; }
void ClearFileError() { tLastFileError = 0; }

void RemoveLiveTempFiles() {
  gEnding.store(true);
  while (gCreating.load() > 0) {
  }
  for (LiveSlot& slot : gLive)
    if (slot.state.load() == 2) ::unlink(slot.path);
}

void RemoveStaleTempFiles(const std::string& target) {
  // Per folder, the stale temporary names found by its one listing, keyed
  // by the (shortened) target name they were made for.
  static std::mutex lock;
  static std::map<std::string, std::multimap<std::string, std::string>> folders;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  std::lock_guard<std::mutex> guard(lock);
  auto [it, listNow] = folders.try_emplace(folder);
  if (listNow) {
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
      const uid_t uid = ::getuid();
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view temp = entry->d_name;
        if (temp.size() < 9 || temp[0] != '.' || temp[temp.size() - 7] != '.') continue;
        if (!IsTempSuffix(temp.substr(temp.size() - 6))) continue;
        struct stat st {};
        // Only plain files of this user: what AtomicFile makes.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != uid)
          continue;
        it->second.emplace(std::string(temp.substr(1, temp.size() - 8)), std::string(temp));
      }
      ::closedir(dir);
    }
  }
  auto [from, to] = it->second.equal_range(name);
  for (auto stale = from; stale != to; ++stale) ::unlink((folder + stale->second).c_str());
  it->second.erase(from, to);
}

}  // namespace tarnwick
