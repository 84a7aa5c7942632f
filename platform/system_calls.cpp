/*
 * Fills the call table with the real library and kernel calls and keeps it as one global that
 * tests overwrite entry by entry. Each Real wrapper adapts a call whose library signature differs
 * from the table's: a variadic open, ssize_t results as long, and openat2 and renameat2 reached
 * through syscall(2). RestoreSystemCalls copies the constant table back. The library helpers also
 * go through the table, so a test can make loading fail.
 */
#include "platform/system_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace tarnwick {
namespace {

// The real calls, with the table's plain signatures where the library's
// differ (a variadic open, ssize_t for long).
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealOpenAt(int folder, const char* path, int flags, mode_t mode) { return ::openat(folder, path, flags, mode); }
long RealOpenat2(int folder, const char* path, open_how* how, size_t size) {
  // syscall returns -1 and sets errno, ENOSYS on a kernel without openat2, so callers see the
  // usual failure shape.
  return ::syscall(SYS_openat2, folder, path, how, size);
}
long RealWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }
long RealRead(int fd, void* data, size_t size) { return ::read(fd, data, size); }
int RealFstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int RealRenameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  // syscall(2) returns long; the cast narrows the kernel's int result to the table's type.
  return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}
long RealPread(int fd, void* data, size_t size, off_t offset) { return ::pread(fd, data, size, offset); }
long RealPwrite(int fd, const void* data, size_t size, off_t offset) { return ::pwrite(fd, data, size, offset); }
int RealFcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int RealLstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int RealFstatat(int folder, const char* path, struct stat* st, int flags) { return ::fstatat(folder, path, st, flags); }
long RealSend(int fd, const void* data, size_t size, int flags) { return ::send(fd, data, size, flags); }
long RealRecv(int fd, void* data, size_t size, int flags) { return ::recv(fd, data, size, flags); }
long RealReadlinkat(int folder, const char* path, char* text, size_t size) {
  return ::readlinkat(folder, path, text, size);
}

// constexpr so that gSystemCalls can be constant-initialized from it. Entries whose library
// signature already matches point straight at the library function.
constexpr SystemCalls kRealCalls{
    .open = RealOpen,
    .openat = RealOpenAt,
    .openat2 = RealOpenat2,
    .write = RealWrite,
    .renameat = ::renameat,
    .fsync = ::fsync,
    .mkdir = ::mkdir,
    .stat = RealStat,
    .read = RealRead,
    .fstat = RealFstat,
    .renameat2 = RealRenameat2,
    .pread = RealPread,
    .pwrite = RealPwrite,
    .close = ::close,
    .fcntl = RealFcntl,
    .lseek = ::lseek,
    .flock = ::flock,
    .lstat = RealLstat,
    .fstatat = RealFstatat,
    .fstatfs = ::fstatfs,
    .readlinkat = RealReadlinkat,
    .mkdirat = ::mkdirat,
    .fchmod = ::fchmod,
    .linkat = ::linkat,
    .unlinkat = ::unlinkat,
    .utimensat = ::utimensat,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .dlopen = ::dlopen,
    .dlsym = ::dlsym,
    .getcwd = ::getcwd,
    .socket = ::socket,
    .connect = ::connect,
    .bind = ::bind,
    .listen = ::listen,
    .accept4 = ::accept4,
    .send = RealSend,
    .recv = RealRecv,
    .poll = ::poll,
};

}  // namespace

namespace detail {
// constinit makes the table ready before any dynamic initializer runs, so static constructors in
// other files already reach the real calls.
constinit SystemCalls gSystemCalls = kRealCalls;
}

void RestoreSystemCalls() { detail::gSystemCalls = kRealCalls; }

// RTLD_LOCAL keeps the library's symbols out of the global namespace for libraries loaded later.
void* OpenLibrary(const char* file) { return FileSystemCalls().dlopen(file, RTLD_LAZY | RTLD_LOCAL); }
void* LibrarySymbol(void* library, const char* name) { return FileSystemCalls().dlsym(library, name); }

}  // namespace tarnwick
