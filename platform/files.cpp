// POSIX implementation of the file calls; paths pass through to the host for now.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/file_stream.h"

namespace vlm::platform {

// Tests, deletes and atomically replaces files through POSIX calls, and words errno values as
// Windows messages. The calls that take a path first pass it through HostPath, which converts only
// the text encoding and maps no drive. Their one shared state is the counter that keeps temporary
// names apart.
std::string HostPath(const std::string& path) { return Cp1251ToUtf8(path); }

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(HostPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) { return ::unlink(HostPath(path).c_str()) == 0; }

bool ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  static std::atomic<unsigned> counter{0};
  std::string host = HostPath(path);
  // Same directory, so that the rename stays on one file system and is atomic.
  std::string temp = host + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter++);
  // O_EXCL makes an existing file of that name fail the call instead of being overwritten.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  const char* p = contents.data();
  size_t left = contents.size();
  while (ok && left > 0) {
    // A write may take fewer bytes than asked: if 4 of 10 go out, p moves on by 4 and 6 are left.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else p += n, left -= static_cast<size_t>(n);
  }
  // Flushed before the rename, or a crash could leave the new name on incomplete contents.
  ok = ok && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even after a failed write.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), host.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  std::string dir = host.substr(0, host.find_last_of('/') == std::string::npos
                                       ? 0 : host.find_last_of('/') + 1);
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure from here on is not reported, as the new contents are already in place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::string SystemErrorText(int code) {
  switch (code) {
    case ENOENT: return "The system cannot find the file specified.";
    case ENOTDIR: return "The system cannot find the path specified.";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return "Access is denied.";
    case ENOSPC: return "There is not enough space on the disk.";
    case EEXIST: return "The file exists.";
    case kSharingViolation:
      return "The process cannot access the file because it is being used by another process.";
    default: return std::strerror(code);
  }
}

}  // namespace vlm::platform
