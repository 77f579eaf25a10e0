// The table through which the platform makes every host call of the file layer.
//
// Tests replace entries to make the Nth call of one kind fail and check that nothing was
// lost; nothing else may call these host functions directly inside platform/.
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include "platform/native_handle.h"

namespace vlm::platform {

// The descriptor a NativeHandle holds on this host.
inline int Fd(NativeHandle handle) { return static_cast<int>(handle); }

struct HostCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* data, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fsync)(int fd);
  int (*fcntl_lock)(int fd, int command, struct flock* lock);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*fstat)(int fd, struct stat* st);
  int (*fchmod)(int fd, mode_t mode);
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  int (*unlink)(const char* path);
  int (*rename)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  ssize_t (*getxattr)(const char* path, const char* name, void* value, size_t size);
  int (*setxattr)(const char* path, const char* name, const void* value, size_t size,
                  int flags);
  int (*utimens)(const char* path, const struct timespec times[2]);
  int (*statvfs)(const char* path, struct statvfs* st);
  int (*chdir)(const char* path);
  char* (*getcwd)(char* buffer, size_t size);
  // The same changes through an open file: no walk of its path again.
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  int (*futimens)(int fd, const struct timespec times[2]);
};

// The table in use. A test may assign entries and must restore them with
// RestoreHostCalls() (see FaultInjection in the tests).
extern HostCalls g_host;

// The real host functions.
const HostCalls& RealHostCalls();
inline void RestoreHostCalls() { g_host = RealHostCalls(); }

}  // namespace vlm::platform
