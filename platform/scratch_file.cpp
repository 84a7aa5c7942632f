/*
 * Keeps spilled bytes in an unnamed O_TMPFILE file, opened through the call table. The constructor
 * opens it, WriteAt and ReadAt move whole ranges at given offsets, and closing the descriptor in
 * the destructor frees the file.
 */
#include "platform/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retry.h"
#include "platform/system_calls.h"

namespace tarnwick {

ScratchFile::ScratchFile(const std::string& folder) {
  fd_ = RetryOnEintr([&] {
    // An empty folder means the working directory; the file gets no directory entry, so only this
    // descriptor reaches it.
    return FileSystemCalls().open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  });
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) FileSystemCalls().close(fd_);
}

namespace {

// The whole of size bytes at offset, through pread or pwrite, again after a
// signal or a short transfer.
template <typename Bytes, typename Call>
bool Whole(int fd, Bytes* bytes, size_t size, uint64_t offset, Call call) {
  while (size > 0) {
    const long n = RetryOnEintr([&] { return call(fd, bytes, size, static_cast<off_t>(offset)); });
    // A zero count, such as a read past the end, fails instead of looping forever.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool ScratchFile::WriteAt(const void* data, size_t size, uint64_t offset) {
  return Whole(fd_, static_cast<const char*>(data), size, offset, FileSystemCalls().pwrite);
}

bool ScratchFile::ReadAt(void* data, size_t size, uint64_t offset) const {
  return Whole(fd_, static_cast<char*>(data), size, offset, FileSystemCalls().pread);
}

}  // namespace tarnwick
