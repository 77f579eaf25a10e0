// Windows search order for programs and libraries.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/search_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/directories.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/path_map.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/last_error.h"
#include "platform/paths.h"
#include "platform/system_info.h"

namespace vlm::platform {
namespace {

// Looks only at the last path component, so a dot in a folder name does not count. Any dot in the
// name itself does: "tool.v2" already has an extension.
bool HasExtension(const std::string& name) {
  return FileNameOf(name).find('.') != std::string::npos;
}

// Splits at each semicolon, strips one pair of enclosing quotes and drops empty entries:
// C:\a;;"C:\b" gives C:\a and C:\b.
std::vector<std::string> SplitPathList(const std::string& list) {
  std::vector<std::string> dirs;
  size_t pos = 0;
  // The step to end + 1 ends the loop: for a list of length 3 without a semicolon, end is 3 and
  // pos becomes 4.
  while (pos <= list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(pos, end - pos);
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') {
      dir = dir.substr(1, dir.size() - 2);
    }
    if (!dir.empty()) dirs.push_back(dir);
    pos = end + 1;
  }
  return dirs;
}

void AppendPathDirs(std::vector<std::string>& dirs) {
  for (auto& dir : SplitPathList(GetEnvironmentVariable("Path"))) dirs.push_back(dir);
}

}  // namespace

// Resolves the link to the running executable and cuts the last component; "" when it cannot be
// resolved.
std::string ProgramHostDirectory() {
  char buffer[PATH_MAX];
  if (!::realpath("/proc/self/exe", buffer)) return "";
  std::string exe = buffer;
  return exe.substr(0, exe.find_last_of('/'));
}

std::string GetProgramDirectory() {
  const std::string host = ProgramHostDirectory();
  // The empty result is passed on as it is, so that callers can test for it and leave the
  // program's directory out of their search order.
  return host.empty() ? std::string() : WindowsPathOf(host);
}

std::string GetProgramFileName() {
  char buffer[PATH_MAX];
  if (!::realpath("/proc/self/exe", buffer)) return "";
  return WindowsPathOf(buffer);
}

std::string SearchPath(const std::string& name, const std::string& extension,
                       const std::vector<std::string>* dirs) {
  if (name.empty()) {
    SetLastError(ErrorFromErrno(ENOENT));
    return "";
  }
  std::string wanted = name;
  // The extension is appended as given, so it must bring its own dot.
  if (!extension.empty() && !HasExtension(name)) wanted += extension;
  bool has_dir = name.find_first_of("\\/:") != std::string::npos;
  // A name with a separator or a colon is tested only where it points; the directories are not
  // searched.
  if (has_dir) {
    if (FileExists(wanted)) return FullPathName(wanted, GetCurrentDirectory());
    SetLastError(ErrorFromErrno(ENOENT));
    return "";
  }
  std::vector<std::string> order;
  // The caller's list replaces the default order entirely, Path included.
  if (dirs) {
    order = *dirs;
  } else {
    std::string program = GetProgramDirectory();
    if (!program.empty()) order.push_back(program);
    order.push_back(GetCurrentDirectory());
    order.push_back(GetSystemDirectory());
    order.push_back(GetWindowsDirectory());
    AppendPathDirs(order);
  }
  for (const auto& dir : order) {
    std::string candidate = JoinPath(dir, wanted);
    // The first directory with the file wins. A relative entry is completed from the current
    // directory.
    if (FileExists(candidate)) return FullPathName(candidate, GetCurrentDirectory());
  }
  SetLastError(ErrorFromErrno(ENOENT));
  return "";
}

// Unlike the default order of SearchPath, the current directory comes after the system and Windows
// directories.
std::vector<std::string> LibrarySearchDirectories() {
  std::vector<std::string> order;
  std::string program = GetProgramDirectory();
  if (!program.empty()) order.push_back(program);
  order.push_back(GetSystemDirectory());
  order.push_back(GetWindowsDirectory());
  order.push_back(GetCurrentDirectory());
  AppendPathDirs(order);
  return order;
}

// The path itself serves as its short form. On failure short_path is left untouched.
bool GetShortPathName(const std::string& path, std::string* short_path) {
  if (!FileExists(path) && !DirectoryExists(path)) return Fail(ENOENT);
  *short_path = path;
  return true;
}

}  // namespace vlm::platform
