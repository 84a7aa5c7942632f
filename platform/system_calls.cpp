#include "platform/system_calls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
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
  return ::syscall(SYS_openat2, folder, path, how, size);
}
long RealWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }
long RealRead(int fd, void* data, size_t size) { return ::read(fd, data, size); }
int RealFstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int RealRenameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}
long RealPread(int fd, void* data, size_t size, off_t offset) { return ::pread(fd, data, size, offset); }
long RealPwrite(int fd, const void* data, size_t size, off_t offset) { return ::pwrite(fd, data, size, offset); }
int RealFcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int RealLstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int RealFstatat(int folder, const char* path, struct stat* st, int flags) { return ::fstatat(folder, path, st, flags); }
long RealReadlinkat(int folder, const char* path, char* text, size_t size) {
  return ::readlinkat(folder, path, text, size);
}

constexpr SystemCalls kRealCalls{
    RealOpen,   RealOpenAt,  RealOpenat2,   RealWrite, ::renameat,     ::fsync,   ::mkdir,   RealStat,
    RealRead,   RealFstat,   RealRenameat2, RealPread, RealPwrite,     ::close,   RealFcntl, ::lseek,
    ::flock,    RealLstat,   RealFstatat,   ::fstatfs, RealReadlinkat, ::mkdirat, ::fchmod,  ::linkat,
    ::unlinkat, ::utimensat, ::opendir,     ::readdir, ::closedir,     ::dlopen,  ::dlsym};

}  // namespace

namespace detail {
constinit SystemCalls gSystemCalls = kRealCalls;
}

void RestoreSystemCalls() { detail::gSystemCalls = kRealCalls; }

void* OpenLibrary(const char* file) { return FileSystemCalls().dlopen(file, RTLD_LAZY | RTLD_LOCAL); }
void* LibrarySymbol(void* library, const char* name) { return FileSystemCalls().dlsym(library, name); }

}  // namespace tarnwick
