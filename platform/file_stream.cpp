// POSIX implementation of FileStream, with share modes on open-file-description locks.
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"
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

void ThrowWriteError(const std::string& name, int code) {
  SetLastError(code);
  throw EWriteError("Cannot write file \"" + name + "\". " + SystemErrorText(code));
}

FileStream::FileStream(FileStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileStream::~FileStream() { Close(); }

bool FileStream::TryOpen(const std::string& path, OpenMode mode, ShareMode share,
                         OpenFailure* failure) {
  Close();
  bool writes = mode != OpenMode::kRead;
  ResolvedPath resolved;
  if (!ResolvePath(path, writes ? Access::kWrite : Access::kRead, &resolved)) {
    if (failure) *failure = {GetLastError(), SystemErrorText(GetLastError())};
    return false;
  }
  // Read-only is the platform's own rule: the host would let root write anyway.
  if (writes && detail::IsReadOnly(resolved.host)) {
    if (failure) *failure = {EACCES, SystemErrorText(EACCES)};
    return false;
  }
  int fd = g_host.open(resolved.host.c_str(), Flags(mode) | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (failure) *failure = {errno, SystemErrorText(errno)};
    return false;
  }
  struct stat st;
  if (g_host.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    g_host.close(fd);
    if (failure) *failure = {EACCES, SystemErrorText(EACCES)};
    return false;
  }
  if (!ApplyShareMode(fd, mode, share)) {
    g_host.close(fd);
    if (failure) *failure = {kSharingViolation, SystemErrorText(kSharingViolation)};
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

FileStream FileStream::Open(const std::string& path, OpenMode mode, ShareMode share) {
  FileStream stream;
  OpenFailure failure;
  if (!stream.TryOpen(path, mode, share, &failure)) {
    if (mode == OpenMode::kCreate || mode == OpenMode::kOpenOrCreate) {
      throw EFCreateError("Cannot create file \"" + path + "\". " + failure.reason);
    }
    throw EFOpenError("Cannot open file \"" + path + "\". " + failure.reason);
  }
  return stream;
}

void FileStream::Close() {
  if (fd_ >= 0) {
    g_host.close(fd_);  // closing the description releases its share lock
    fd_ = -1;
  }
}

size_t FileStream::Read(void* buffer, size_t count) {
  for (;;) {
    ssize_t n = g_host.read(fd_, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    throw EReadError("Stream read error");
  }
}

void FileStream::Write(const void* data, size_t count) {
  auto p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = g_host.write(fd_, p, count);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing without saying why counts as a device error.
    if (n <= 0) ThrowWriteError(path_, n < 0 ? errno : EIO);
    p += n;
    count -= static_cast<size_t>(n);
  }
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::kBegin ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                 : SEEK_END;
  off_t pos = g_host.lseek(fd_, offset, whence);
  if (pos < 0) throw EStreamError("Stream seek error");
  return pos;
}

int64_t FileStream::Size() const {
  struct stat st;
  if (g_host.fstat(fd_, &st) != 0) throw EStreamError("Stream size error");
  return st.st_size;
}

void FileStream::Flush() {
  if (fd_ >= 0 && g_host.fsync(fd_) != 0) ThrowWriteError(path_, errno);
}

}  // namespace vlm::platform
