// The real host functions behind the platform's call table.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/emulated/host_calls.h"

#include <fcntl.h>
#include <sys/xattr.h>

#include <cstdio>
#include <unistd.h>

namespace vlm::platform {
namespace {

int Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int FcntlLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int Stat(const char* path, struct stat* st) { return ::stat(path, st); }
int Lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int Fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int Statvfs(const char* path, struct statvfs* st) { return ::statvfs(path, st); }
ssize_t GetXattr(const char* path, const char* name, void* value, size_t size) {
  return ::getxattr(path, name, value, size);
}
int SetXattr(const char* path, const char* name, const void* value, size_t size, int flags) {
  return ::setxattr(path, name, value, size, flags);
}
int Utimens(const char* path, const struct timespec times[2]) {
  return ::utimensat(AT_FDCWD, path, times, 0);
}
int FSetXattr(int fd, const char* name, const void* value, size_t size, int flags) {
  return ::fsetxattr(fd, name, value, size, flags);
}

const HostCalls kReal = {
    Open,     ::close,  ::read,     ::write,     ::lseek,   ::fsync,  FcntlLock,
    Stat,     Lstat,    Fstat,      ::fchmod,    ::mkdir,   ::rmdir,  ::unlink,
    ::rename, ::link,   ::opendir,  ::readdir,   ::closedir, GetXattr, SetXattr,
    Utimens,  Statvfs,  ::chdir,    ::getcwd,   FSetXattr, ::futimens,
};

}  // namespace

HostCalls g_host = kReal;

const HostCalls& RealHostCalls() { return kReal; }

}  // namespace vlm::platform
