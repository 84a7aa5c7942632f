// Every system call the program makes on files, folders, libraries and its
// local sockets, in one table, so that a test can make any of them fail (a
// full disk, a failed rename, a folder that cannot be looked into, EINTR)
// without a second hook anywhere. Every entry starts as the real call; callers reach
// the table directly, so the production cost is one indirect call.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

struct open_how;

namespace tarnwick {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int folder, const char* path, int flags, mode_t mode);
  // openat2(2), through syscall(2): -1 with ENOSYS where the kernel lacks it.
  long (*openat2)(int folder, const char* path, open_how* how, size_t size);
  long (*write)(int fd, const void* data, size_t size);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  int (*fsync)(int fd);
  int (*mkdir)(const char* path, mode_t mode);
  int (*stat)(const char* path, struct stat* st);
  long (*read)(int fd, void* data, size_t size);
  int (*fstat)(int fd, struct stat* st);
  int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
  long (*pread)(int fd, void* data, size_t size, off_t offset);
  long (*pwrite)(int fd, const void* data, size_t size, off_t offset);
  int (*close)(int fd);
  // fcntl(2) with an int argument (F_GETFL, F_SETFL).
  int (*fcntl)(int fd, int command, int argument);
  off_t (*lseek)(int fd, off_t offset, int origin);
  int (*flock)(int fd, int operation);
  int (*lstat)(const char* path, struct stat* st);
  int (*fstatat)(int folder, const char* path, struct stat* st, int flags);
  int (*fstatfs)(int fd, struct statfs* fs);
  long (*readlinkat)(int folder, const char* path, char* text, size_t size);
  int (*mkdirat)(int folder, const char* path, mode_t mode);
  int (*fchmod)(int fd, mode_t mode);
  int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  int (*unlinkat)(int folder, const char* path, int flags);
  int (*utimensat)(int folder, const char* path, const struct timespec times[2], int flags);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  void* (*dlopen)(const char* file, int flags);
  void* (*dlsym)(void* library, const char* name);
  char* (*getcwd)(char* buffer, size_t size);
  // The local socket a second window start reaches the first by.
  int (*socket)(int domain, int type, int protocol);
  int (*connect)(int fd, const sockaddr* address, socklen_t size);
  int (*bind)(int fd, const sockaddr* address, socklen_t size);
  int (*listen)(int fd, int backlog);
  int (*accept4)(int fd, sockaddr* address, socklen_t* size, int flags);
  long (*send)(int fd, const void* data, size_t size, int flags);
  long (*recv)(int fd, void* data, size_t size, int flags);
  int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
};

namespace detail {
extern SystemCalls gSystemCalls;
}

// The table in use; tests change entries of it.
inline SystemCalls& FileSystemCalls() { return detail::gSystemCalls; }
// Puts every real call back.
void RestoreSystemCalls();

// A shared library opened by name (RTLD_LAZY, RTLD_LOCAL) or found already
// loaded; null when it is missing. The caller never closes it.
void* OpenLibrary(const char* file);
// An entry point of a library OpenLibrary gave; null when it has none.
void* LibrarySymbol(void* library, const char* name);

}  // namespace tarnwick
