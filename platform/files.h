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

#include "platform/system_calls.h"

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

// path with doubled "/" and "." parts dropped and each ".." taking away
// the part before it, by the text alone ("/a/./b//../c" -> "/a/c"). A
// trailing "/" stays; ".." at the start of a relative path stays.
std::string LexicallyNormal(std::string_view path);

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

// One read(2) of up to size bytes through the system-call seam, retried
// when a signal interrupts it: the count read, 0 at the end, -1 on error.
long ReadSome(int fd, void* data, size_t size);
// Reads until size bytes are in or the file ends: the count read (less than
// size only at the end), or -1 when a read fails.
long ReadFully(int fd, void* data, size_t size);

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
// leaves any earlier file of that name as it was. With sync, the file and
// then its folder are synced.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, bool sync);

// An output file under construction: a temporary name in the target folder
// that Commit renames into place. Destroying it uncommitted removes it.
// The temporary file is recognisably this program's ("." + the target's
// key + ".tarnwick-" + a slot number from 0) and locked (flock) by its
// writer for its whole life, so that a cleaner can tell a leftover.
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
  // Renames the file into place. With sync its bytes reach the disk before
  // the rename, so that no crash leaves a half written file under the
  // target's name; with syncFolder the new name does after it (a crash
  // before that leaves the earlier file, or none, whole). Under
  // NoReplaceCommits an existing file of the target's name is never
  // replaced: false with LastFileError EEXIST.
  bool Commit(bool sync, bool syncFolder = false);
  // Flushes the bytes written so far and brings them to the disk, so that
  // a later Commit need not wait for it; false (LastFileError set) when
  // either fails.
  bool Sync();
  // Commits under another name in the same folder: a file written before
  // its name was decided. False, with nothing changed, when target's
  // folder is not the one the file was made in.
  bool Retarget(const std::string& target);

 private:
  bool Flush();
  void OpenIn(int folder);
  std::string target_;
  std::string tempName_;  // the temporary file's name within folderFd_
  std::string name_;      // the target's name within folderFd_
  int folderFd_ = -1;
  int fd_ = -1;
  bool failed_ = false;
  std::string buffer_;
  long position_ = 0;  // logical position: flushed bytes plus buffer
  long size_ = 0;      // largest position reached
  int liveSlot_ = -1;  // where RemoveLiveTempFiles finds the temporary name
};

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
// could clean up (SIGKILL, a power cut), left in folder (an open
// descriptor) for the target name; they are found by name there, never
// through a path. Only a provable leftover goes: named as AtomicFile names
// them for that target, a regular file of this user, written by no live
// AtomicFile of this process, and its writer's lock free; on a file system
// that other machines share, where a free lock proves nothing, it must
// also be untouched for a day.
void RemoveStaleTempFiles(int folder, const std::string& name);
// The part of a temporary name that stands for its target: the name, or
// for a long one its start and a hash of the whole.
std::string TempFileKey(std::string_view name);
// Tests: 1 treats every folder as shared by other machines, 0 as local,
// -1 asks the file system.
void TreatFoldersAsShared(int shared);

// Creates the folders of relative below base, level by level, each in its
// parent as OpenFolderBeneath opens it, so that no link leads a new folder
// out of base. False (errno EXDEV or ELOOP for such a link) when one
// cannot be made or reached.
bool MakeFoldersBeneath(const std::string& base, std::string_view relative);

// While one lives, every AtomicFile committed on this thread keeps an
// existing file of its target's name (renameat2 RENAME_NOREPLACE, or a
// hard link where the file system lacks it): runs that write into one
// folder at once never replace each other's outputs.
class NoReplaceCommits {
 public:
  explicit NoReplaceCommits(bool on);
  ~NoReplaceCommits();
  NoReplaceCommits(const NoReplaceCommits&) = delete;
  NoReplaceCommits& operator=(const NoReplaceCommits&) = delete;

 private:
  bool previous_;
};
// After a commit refused with EEXIST: true when the existing file holds
// exactly the bytes that were to be committed. ClearFileError resets it.
bool LastCommitFoundSameBytes();

}  // namespace tarnwick
