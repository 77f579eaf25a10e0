// POSIX implementation of FileStream, with share modes on open-file-description locks.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/host_files.h"
#include "platform/emulated/path_map.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/last_error.h"

namespace vlm::platform {
namespace {

// The share-mode lock lives on one byte far past any real file size, so it never collides
// with data locks. Writers hold it shared when they let others write and exclusively when
// they deny writing; deny-write readers hold it shared, so a writer that denies writing
// cannot join them.
constexpr off_t kShareLockOffset = off_t{1} << 62;

bool Lock(int fd, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareLockOffset;
  fl.l_len = 1;
  return g_host.fcntl_lock(fd, F_OFD_SETLK, &fl) == 0;
}

bool ApplyShareMode(int fd, OpenMode mode, ShareMode share) {
  bool writes = mode != OpenMode::kRead;
  switch (share) {
    case ShareMode::kDenyNone:
      return !writes || Lock(fd, F_RDLCK);
    case ShareMode::kDenyWrite:
      return Lock(fd, writes ? F_WRLCK : F_RDLCK);
    case ShareMode::kExclusive:
      return Lock(fd, F_WRLCK);
  }
  return false;
}

// Takes the share mode on a freshly opened descriptor; on a refusal the descriptor is
// closed and the failure is a sharing violation.
bool ShareOrClose(int fd, OpenMode mode, ShareMode share, OpenFailure* failure) {
  if (ApplyShareMode(fd, mode, share)) return true;
  g_host.close(fd);
  if (failure) *failure = OpenFailure::Of(ErrorCode::kSharingViolation);
  return false;
}

int Flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kCreate: return O_RDWR | O_CREAT | O_TRUNC;
    case OpenMode::kRead: return O_RDONLY;
    case OpenMode::kWrite: return O_WRONLY;
    case OpenMode::kReadWrite: return O_RDWR;
    case OpenMode::kOpenOrCreate: return O_RDWR | O_CREAT;
  }
  return O_RDONLY;
}

}  // namespace

void ThrowWriteError(const std::string& name, ErrorCode code) {
  SetLastError(code);
  throw EWriteError("Cannot write file \"" + name + "\". " + SystemErrorText(code));
}

bool FileStream::TryOpen(const std::string& path, OpenMode mode, ShareMode share,
                         OpenFailure* failure) {
  Close();
  bool writes = mode != OpenMode::kRead;
  ResolvedPath resolved;
  if (!ResolvePath(path, writes ? Access::kWrite : Access::kRead, &resolved)) {
    if (failure) *failure = OpenFailure::Of(GetLastError());
    return false;
  }
  // Read-only is the platform's own rule: the host would let root write anyway. So is
  // Windows' refusal to create a file with normal attributes over a hidden or system one.
  if ((writes && detail::IsReadOnly(resolved.host)) ||
      (mode == OpenMode::kCreate && detail::IsHiddenOrSystem(resolved.host))) {
    if (failure) *failure = OpenFailure::Of(ErrorCode::kAccessDenied);
    return false;
  }
  int fd = g_host.open(resolved.host.c_str(), Flags(mode) | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (failure) *failure = OpenFailure::Of(ErrorFromErrno(errno));
    return false;
  }
  struct stat st;
  if (g_host.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    g_host.close(fd);
    if (failure) *failure = OpenFailure::Of(ErrorCode::kAccessDenied);
    return false;
  }
  if (!ShareOrClose(fd, mode, share, failure)) return false;
  handle_ = fd;
  path_ = path;
  return true;
}

bool FileStream::TryOpenForAppend(const std::string& path, const std::string& host,
                                  ShareMode share, OpenFailure* failure) {
  Close();
  const int fd = g_host.open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A directory in the file's place is refused as TryOpen refuses it.
    if (failure) *failure = OpenFailure::Of(ErrorFromErrno(errno == EISDIR ? EACCES : errno));
    return false;
  }
  if (!ShareOrClose(fd, OpenMode::kWrite, share, failure)) return false;
  handle_ = fd;
  path_ = path;
  return true;
}

void FileStream::Close() {
  if (handle_ != kNoHandle) {
    g_host.close(Fd(handle_));  // closing the description releases its share lock
    handle_ = kNoHandle;
  }
}

size_t FileStream::Read(void* buffer, size_t count) {
  for (;;) {
    ssize_t n = g_host.read(Fd(handle_), buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    throw EReadError("Stream read error");
  }
}

void FileStream::Write(const void* data, size_t count) {
  auto p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = g_host.write(Fd(handle_), p, count);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing without saying why counts as a device error.
    if (n <= 0) ThrowWriteError(path_, ErrorFromErrno(n < 0 ? errno : EIO));
    p += n;
    count -= static_cast<size_t>(n);
  }
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::kBegin ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                 : SEEK_END;
  off_t pos = g_host.lseek(Fd(handle_), offset, whence);
  if (pos < 0) throw EStreamError("Stream seek error");
  return pos;
}

int64_t FileStream::Size() const {
  struct stat st;
  if (g_host.fstat(Fd(handle_), &st) != 0) throw EStreamError("Stream size error");
  return st.st_size;
}

void FileStream::Flush() {
  if (handle_ != kNoHandle && g_host.fsync(Fd(handle_)) != 0) {
    ThrowWriteError(path_, ErrorFromErrno(errno));
  }
}

}  // namespace vlm::platform
