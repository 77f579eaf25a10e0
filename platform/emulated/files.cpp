// File calls of the machine on POSIX hosts.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/attributes.h"
#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/host_files.h"
#include "platform/emulated/path_map.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/last_error.h"
#include "platform/paths.h"

namespace vlm::platform {
namespace {

bool StatResolved(const std::string& path, ResolvedPath* resolved, struct stat* st) {
  if (!ResolvePath(path, Access::kRead, resolved)) return false;
  if (g_host.stat(resolved->host.c_str(), st) != 0) return Fail(errno);
  return true;
}

bool WriteAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    ssize_t n = g_host.write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? errno : EIO);
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Flushes the directory entry of `host` so that a rename survives a crash.
void SyncParent(const std::string& host) {
  size_t slash = host.find_last_of('/');
  std::string dir = slash == 0 ? "/" : host.substr(0, slash);
  int dfd = g_host.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dfd >= 0) {
    g_host.fsync(dfd);
    g_host.close(dfd);
  }
}

}  // namespace

bool FileExists(const std::string& path) {
  ResolvedPath resolved;
  struct stat st;
  return StatResolved(path, &resolved, &st) && !S_ISDIR(st.st_mode);
}

int64_t GetFileSize(const std::string& path) {
  ResolvedPath resolved;
  struct stat st;
  if (!StatResolved(path, &resolved, &st)) return -1;
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ErrorFromErrno(EACCES));
    return -1;
  }
  return st.st_size;
}

bool DeleteFile(const std::string& path) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kWrite, &resolved)) return false;
  struct stat st;
  if (g_host.lstat(resolved.host.c_str(), &st) != 0) return Fail(errno);
  if (S_ISDIR(st.st_mode)) return Fail(EACCES);
  if (!S_ISLNK(st.st_mode) && detail::IsReadOnly(resolved.host)) return Fail(EACCES);
  if (S_ISREG(st.st_mode) && detail::HeldByOthers(resolved.host)) {
    return Fail(ErrorCode::kSharingViolation);
  }
  if (g_host.unlink(resolved.host.c_str()) != 0) return Fail(errno);
  return true;
}

bool MoveFile(const std::string& from, const std::string& to, bool replace_existing) {
  ResolvedPath source, target;
  if (!ResolvePath(from, Access::kWrite, &source) || !ResolvePath(to, Access::kWrite, &target)) {
    return false;
  }
  struct stat st;
  if (g_host.lstat(source.host.c_str(), &st) != 0) return Fail(errno);
  std::string target_host = target.host;
  struct stat existing;
  if (g_host.lstat(target_host.c_str(), &existing) == 0) {
    bool same = existing.st_ino == st.st_ino && existing.st_dev == st.st_dev;
    if (same) {
      // Only the letter case changes: rename to the name as written.
      size_t slash = target_host.find_last_of('/');
      target_host = target_host.substr(0, slash + 1) + FileNameOf(target.full);
      if (target_host == source.host) return true;
    } else {
      if (!replace_existing) return Fail(EEXIST);
      if (S_ISDIR(existing.st_mode)) return Fail(EACCES);
      if (detail::IsReadOnly(target_host)) return Fail(EACCES);
    }
  }
  // rename() would silently replace; link() + unlink() refuses an existing target, which
  // closes the race between the check above and the rename.
  if (!replace_existing && !S_ISDIR(st.st_mode) && target_host != source.host) {
    if (g_host.link(source.host.c_str(), target_host.c_str()) == 0) {
      if (g_host.unlink(source.host.c_str()) != 0) return Fail(errno);
      return true;
    }
    if (errno == EEXIST) return Fail(EEXIST);
    // File systems without hard links fall through to rename.
  }
  if (g_host.rename(source.host.c_str(), target_host.c_str()) != 0) return Fail(errno);
  return true;
}

bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) {
  ResolvedPath source, target;
  if (!ResolvePath(from, Access::kRead, &source) || !ResolvePath(to, Access::kWrite, &target)) {
    return false;
  }
  int in = g_host.open(source.host.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (in < 0) return Fail(errno);
  struct stat st;
  if (g_host.fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    int code = S_ISDIR(st.st_mode) ? EACCES : errno;
    g_host.close(in);
    return Fail(code);
  }
  struct stat existing;
  bool exists = g_host.stat(target.host.c_str(), &existing) == 0;
  // CopyFileW refuses a read-only or a hidden target.
  const bool refused = exists && (detail::IsReadOnly(target.host) ||
                                  (detail::HostAttributes(target.host, S_ISDIR(existing.st_mode)) &
                                   kAttrHidden));
  if (exists && (fail_if_exists || refused)) {
    g_host.close(in);
    return Fail(fail_if_exists ? EEXIST : EACCES);
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC);
  int out = g_host.open(target.host.c_str(), flags, 0600);
  if (out < 0) {
    int code = errno;
    g_host.close(in);
    return Fail(code);
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t n = g_host.read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = Fail(errno);
    if (n <= 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  g_host.close(in);
  // A program copied from the medium must still run; the special bits never travel.
  if (ok && g_host.fchmod(out, st.st_mode & 0777) != 0) ok = Fail(errno);
  if (g_host.close(out) != 0 && ok) ok = Fail(errno);
  if (!ok) {
    g_host.unlink(target.host.c_str());
    return false;
  }
  struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  g_host.utimens(target.host.c_str(), times);
  uint32_t attributes = detail::HostAttributes(source.host, false);
  if (attributes != kAttrArchive) detail::WriteHostAttributes(target.host, attributes);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
  FileStream stream;
  OpenFailure failure;
  if (!stream.TryOpen(path, OpenMode::kRead, ShareMode::kDenyNone, &failure)) {
    return Fail(failure.code);
  }
  contents->clear();
  char buffer[4096];
  try {
    while (size_t n = stream.Read(buffer, sizeof buffer)) contents->append(buffer, n);
  } catch (const EReadError&) {
    return Fail(EIO);
  }
  return true;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  static std::atomic<unsigned> counter{0};
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kWrite, &resolved)) return false;
  if (detail::IsReadOnly(resolved.host)) return Fail(EACCES);
  const std::string& host = resolved.host;
  // The new file keeps the hidden and system attributes of the one it replaces.
  const uint32_t kept = detail::IsHiddenOrSystem(host)
                            ? detail::HostAttributes(host, false) & (kAttrHidden | kAttrSystem)
                            : 0;
  // Same directory, so that the rename stays on one file system and is atomic.
  std::string temp = host + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = g_host.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(errno);
  bool ok = WriteAll(fd, contents.data(), contents.size());
  if (ok && g_host.fsync(fd) != 0) ok = Fail(errno);
  if (g_host.close(fd) != 0 && ok) ok = Fail(errno);
  if (ok && kept && !detail::WriteHostAttributes(temp, kept)) ok = false;
  if (ok && g_host.rename(temp.c_str(), host.c_str()) != 0) ok = Fail(errno);
  if (!ok) {
    const ErrorCode code = GetLastError();
    g_host.unlink(temp.c_str());
    return Fail(code);
  }
  SyncParent(host);
  return true;
}

}  // namespace vlm::platform
