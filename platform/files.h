// Files and folders, through one place so that tests can reach the faults.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

inline constexpr int64_t kFileMissing = -1;
inline constexpr int64_t kFileIsFolder = -2;

// Size in bytes, kFileMissing or kFileIsFolder.
int64_t FileSize(const std::string& path);
bool IsFolder(const std::string& path);
// Last-write time as a date of the local clock; none when the time cannot
// be read or no date holds it (TimeFitsDate).
std::optional<int32_t> FileDate(const std::string& path);
// Sets the last-write time, leaving the access time alone. A link in the
// path's place gets the time itself; nothing is set through it.
bool SetFileDate(const std::string& path, int32_t date);
// The last-write time of one file given to another as it stands, for a time
// that no date can hold (before 1901 or after 2038). Not through a link
// in the place of `to`, as above.
bool CopyFileTime(const std::string& from, const std::string& to);
// Creates one folder level; true when it exists afterwards.
bool MakeFolder(const std::string& path);
// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// The folder of the running executable, ending with "/".
std::string ProgramFolder();
// The current working folder, ending with "/".
std::string CurrentFolder();

// Opens a file the program reads by name, read-only. Only a regular file
// opens: a FIFO, a device or a folder gives -1 (errno EINVAL for those), and
// the open itself never waits for a writer. The descriptor reads blocking.
int OpenRegularFile(const std::string& path);

// A folder below base, named by relative ("a/b", "", "./a" or "a//b"),
// opened without following any link that leads out of base: a
// descriptor, or -1 when it is missing, is no folder, or is reached only
// through ".." or such a link. base itself is opened as named.
int OpenFolderBeneath(const std::string& base, std::string_view relative);
// Tests take the walk that kernels without openat2 get (false).
void UseOpenat2(bool use);

// What ReadRegularFile does with a file larger than its limit.
enum class FileCut { Refuse, ReadTheStart };

// Reads a regular file whole with read(2), not a mapping, so that a file
// cut short while it is read gives fewer bytes, never a fault. Opening
// never waits (a FIFO is refused after the open). The size is taken at the
// open; buffer(size) gives the memory for it (null fails the read) and is
// not called for an empty file. A file over maxBytes is refused, or read to
// its first maxBytes. Returns the bytes read, or -1 when the file cannot be
// opened or read, is no regular file or is too large.
int64_t ReadRegularFile(const std::string& path, uint64_t maxBytes, FileCut cut,
                        const std::function<uint8_t*(size_t size)>& buffer);

// The bytes of a regular file, copied into memory with read(2). A file
// that shrinks or is rewritten while it is read gives fewer or other bytes,
// never a fault, as a mapping of it would (SIGBUS). Empty when the file
// cannot be opened or read, is no regular file, or holds more than
// maxBytes. The bytes may be changed in place.
class FileContents {
 public:
  FileContents(const std::string& path, uint64_t maxBytes);
  uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

// Writes a file whole: the bytes go to a temporary file beside `path`,
// which is renamed over it only when every byte is written. A failure
// leaves any earlier file of that name as it was.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, bool sync);

// An output file under construction: a temporary name in the target folder
// that Commit renames into place. Destroying it uncommitted removes it.
class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  // The same for a target that must lie below the folder base (a prefix of
  // target): its folder is opened by OpenFolderBeneath, and the temporary
  // file and the rename both go through that open folder, so no link
  // planted meanwhile can lead them elsewhere.
  AtomicFile(std::string target, const std::string& base);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Buffered; false once any write failed.
  bool Write(const void* data, size_t size);
  // Moves the write position (SEEK_SET, SEEK_CUR or SEEK_END semantics).
  bool Seek(long offset, int origin);
  long Tell() const { return position_; }
  bool Commit(bool sync);

 private:
  bool Flush();
  void OpenIn(int folder);
  std::string target_;
  std::string temp_;      // full path of the temporary file
  std::string tempName_;  // its name within folderFd_
  std::string name_;      // the target's name within folderFd_
  int folderFd_ = -1;
  int fd_ = -1;
  bool failed_ = false;
  std::string buffer_;
  long position_ = 0;  // logical position: flushed bytes plus buffer
  long size_ = 0;      // largest position reached
  int liveSlot_ = -1;  // where RemoveLiveTempFiles finds the temporary name
};

// The system calls behind the functions above, in one table so that tests
// can make any of them fail (a full disk, a failed rename, EINTR). Every
// entry starts as the real call.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int folder, const char* path, int flags, mode_t mode);
  long (*write)(int fd, const void* data, size_t size);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  int (*fsync)(int fd);
  int (*mkdir)(const char* path, mode_t mode);
  int (*stat)(const char* path, struct stat* st);
  long (*read)(int fd, void* data, size_t size);
  int (*fstat)(int fd, struct stat* st);
};
SystemCalls& FileSystemCalls();
// Puts every real call back.
void RestoreSystemCalls();

// The errno of the last failed step of an AtomicFile on this thread (its
// creation, a write, the flush or the rename); 0 when none failed since
// ClearFileError. Tells a full disk from a folder that cannot be written.
int LastFileError();
void ClearFileError();

// Removes the temporary files of every AtomicFile not yet committed or
// destroyed. Safe to call from a signal handler: an ending process leaves
// no hidden partial file behind.
void RemoveLiveTempFiles();

// Removes the temporary files that an earlier process, ended before it
// could clean up (SIGKILL, a power cut), left for target: hidden files named
// "." + the target's name + "." + six letters or digits. The folder is
// listed once per process. Only one copy of the program writes at a time,
// so none of them can still be in use.
void RemoveStaleTempFiles(const std::string& target);

}  // namespace tarnwick
