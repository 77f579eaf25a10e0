// Whole host files read and written by their host path.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include <fcntl.h>

#include <cerrno>

#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/errors.h"
#include "platform/host_path.h"
#include "platform/unzip_support.h"

namespace vlm::platform {

bool ReadHostFile(const std::string& host, std::string* contents) {
  HostFile file;
  OpenFailure failure;
  if (!file.OpenRead(host, ShareMode::kDenyNone, &failure)) return Fail(failure.code);
  contents->clear();
  char buffer[4096];
  try {
    while (size_t n = file.Read(buffer, sizeof buffer)) contents->append(buffer, n);
  } catch (const EReadError&) {
    return Fail(EIO);
  }
  return true;
}

bool WriteHostFile(const std::string& host, std::string_view contents) {
  const int fd = g_host.open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(errno);
  const char* p = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    const ssize_t n = g_host.write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      g_host.close(fd);
      return Fail(code);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (g_host.close(fd) != 0) return Fail(errno);
  return true;
}

}  // namespace vlm::platform
