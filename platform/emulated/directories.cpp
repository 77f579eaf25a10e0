// Directory calls of the machine on POSIX hosts.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/directories.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/host_files.h"
#include "platform/emulated/path_map.h"
#include "platform/last_error.h"

namespace vlm::platform {

bool CreateDirectory(const std::string& path) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kWrite, &resolved)) return false;
  if (g_host.mkdir(resolved.host.c_str(), 0755) != 0) return Fail(errno);
  return true;
}

bool ForceDirectories(const std::string& path) {
  if (DirectoryExists(path)) return true;
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kWrite, &resolved)) return false;
  return detail::MakeHostDirectories(resolved.host);
}

bool RemoveDirectory(const std::string& path) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kWrite, &resolved)) return false;
  struct stat st;
  if (g_host.lstat(resolved.host.c_str(), &st) != 0) return Fail(errno);
  if (S_ISLNK(st.st_mode)) {
    // A link to a directory is removed as Windows removes a junction: the link goes, its
    // target stays as it is.
    struct stat target;
    if (g_host.stat(resolved.host.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
      return Fail(ENOTDIR);
    }
    if (g_host.unlink(resolved.host.c_str()) != 0) return Fail(errno);
    return true;
  }
  if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  if (g_host.rmdir(resolved.host.c_str()) != 0) return Fail(errno == EEXIST ? ENOTEMPTY : errno);
  return true;
}

bool DirectoryExists(const std::string& path) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kRead, &resolved)) return false;
  struct stat st;
  if (g_host.stat(resolved.host.c_str(), &st) != 0) return Fail(errno);
  return S_ISDIR(st.st_mode);
}

}  // namespace vlm::platform
