// FindFirst / FindNext over a snapshot of the directory.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/find.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/codepage.h"
#include "platform/name_case.h"
#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/host_files.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/path_map.h"
#include "platform/last_error.h"
#include "platform/paths.h"

namespace vlm::platform {
namespace {

constexpr uint32_t kFilteredBits = kAttrHidden | kAttrSystem | kAttrDirectory;

bool Wanted(uint32_t attributes, uint32_t include) {
  return (attributes & kFilteredBits & ~include) == 0;
}

}  // namespace

bool FileFinder::First(const std::string& pattern, uint32_t include, FindData* data) {
  entries_.clear();
  next_ = 0;
  std::string name_pattern = FileNameOf(pattern);
  std::string dir = DirectoryOf(pattern);
  if (dir.empty()) dir = ".";
  if (name_pattern.empty()) return Fail(ENOENT);
  ResolvedPath resolved;
  if (!ResolvePath(dir, Access::kRead, &resolved)) return false;
  DIR* d = g_host.opendir(resolved.host.c_str());
  if (!d) return Fail(errno == ENOTDIR ? ENOENT : errno);
  bool at_root = resolved.drive ? SplitComponents(resolved.full.substr(2)).empty()
                                : resolved.host == "/";
  // The machine's directory must not show through Z:.
  std::string hidden_dir;
  if (resolved.drive) hidden_dir = Machine::Current().dir();
  while (struct dirent* e = g_host.readdir(d)) {
    std::string host_name = e->d_name;
    bool dot = host_name == "." || host_name == "..";
    if (dot && at_root) continue;
    std::string host = resolved.host == "/" ? "/" + host_name : resolved.host + "/" + host_name;
    if (!dot && host == hidden_dir) continue;
    // A host name that is not UTF-8 text has no Windows name; the machine does not show it.
    const std::string& name = host_name;
    if (!IsValidUtf8(name) || !MatchesWildcard(name, name_pattern)) continue;
    struct stat st;
    if (g_host.lstat(host.c_str(), &st) != 0) continue;
    FindData entry;
    entry.name = name;
    if (S_ISLNK(st.st_mode)) {
      // A link lists as Windows lists a symbolic link: a reparse point, a directory too when
      // it leads to one; the attributes are its own, never its target's.
      struct stat target;
      const bool to_directory = g_host.stat(host.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
      entry.attributes = kAttrReparsePoint | (to_directory ? kAttrDirectory : kAttrArchive);
    } else {
      entry.attributes = detail::HostAttributes(host, S_ISDIR(st.st_mode));
    }
    entry.size = S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode) ? 0 : st.st_size;
    entry.dos_time = UnixTimeToDos(st.st_mtime);
    if (Wanted(entry.attributes, include)) entries_.push_back(std::move(entry));
  }
  g_host.closedir(d);
  SortListing(entries_);
  return Next(data);
}

int64_t TreeBytes(const std::string& directory) {
  ResolvedPath resolved;
  if (!ResolvePath(directory, Access::kRead, &resolved)) return 0;
  const std::string hidden_dir = resolved.drive ? Machine::Current().dir() : std::string();
  int64_t bytes = 0;
  std::vector<std::string> folders = {resolved.host};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    DIR* d = g_host.opendir(folder.c_str());
    if (!d) continue;
    while (struct dirent* e = g_host.readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || !IsValidUtf8(name)) continue;
      const std::string host = folder == "/" ? "/" + name : folder + "/" + name;
      if (host == hidden_dir) continue;
      struct stat st;
      if (g_host.lstat(host.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(host);
      } else if (S_ISREG(st.st_mode)) {
        bytes += st.st_size;
      }
    }
    g_host.closedir(d);
  }
  return bytes;
}

bool FileFinder::Next(FindData* data) {
  if (next_ >= entries_.size()) return Fail(ENOENT);
  *data = entries_[next_++];
  return true;
}

}  // namespace vlm::platform
