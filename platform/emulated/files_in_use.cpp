// Files held open on the emulated machine: the share locks tell that a file is in use, the
// host's processes tell who holds it, and the machine's registry keeps the list of what
// `machine boot` replaces or deletes, in the layout Windows gives it.
//
// Emulated backend: POSIX and the machine's own directory may be used here.
#include "platform/files_in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_files.h"
#include "platform/emulated/path_map.h"
#include "platform/files.h"
#include "platform/registry/registry.h"

namespace vlm::platform {
namespace {

constexpr const char* kSessionManagerKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingValue = "PendingFileRenameOperations";
// Windows writes each path in its NT form, and marks a target that may be replaced.
constexpr const char* kNtPrefix = "\\??\\";
constexpr char kReplaceMark = '!';

std::string Stripped(std::string path) {
  if (!path.empty() && path[0] == kReplaceMark) path.erase(0, 1);
  if (path.rfind(kNtPrefix, 0) == 0) path.erase(0, 4);
  return path;
}

std::string FullMachinePath(const std::string& path) {
  ResolvedPath resolved;
  if (ResolvePath(path, Access::kRead, &resolved) && !resolved.full.empty()) return resolved.full;
  return path;
}

}  // namespace

namespace detail {

// Whether another open of the host file holds its share lock (the byte far past any data
// that FileStream and the extractor lock): a program that opened it with a share mode has
// it in use, and Windows would refuse to replace or delete it.
bool HeldByOthers(const std::string& host) {
  const int fd = g_host.open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return false;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t{1} << 62;
  fl.l_len = 1;
  const bool held = g_host.fcntl_lock(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  g_host.close(fd);
  return held;
}

}  // namespace detail

std::vector<std::string> FileHolders(const std::string& path) {
  std::vector<std::string> holders;
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kRead, &resolved)) return holders;
  struct stat wanted;
  if (::stat(resolved.host.c_str(), &wanted) != 0) return holders;
  DIR* proc = ::opendir("/proc");
  if (!proc) return holders;
  const std::string self = std::to_string(::getpid());
  while (dirent* process = ::readdir(proc)) {
    const std::string pid = process->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (!dir) continue;  // another user's process, or gone
    bool holds = false;
    while (dirent* fd = ::readdir(dir)) {
      struct stat st;
      if (fd->d_name[0] == '.') continue;
      if (::stat((fds + "/" + fd->d_name).c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
          st.st_ino == wanted.st_ino) {
        holds = true;
        break;
      }
    }
    ::closedir(dir);
    if (!holds) continue;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    holders.push_back((name.empty() ? std::string("?") : name) + " (" + pid + ")");
  }
  ::closedir(proc);
  return holders;
}

bool MoveFileAtRestart(const std::string& from, const std::string& to) {
  try {
    auto registry = OpenMachineRegistry();
    const RegKey key = registry->CreateKey(RegRoot::kLocalMachine, kSessionManagerKey);
    std::vector<std::string> list;
    if (auto value = registry->QueryValue(key, kPendingValue); value && value->type == RegType::kMultiSz) {
      list = value->strings;
    }
    list.push_back(kNtPrefix + FullMachinePath(from));
    list.push_back(to.empty() ? std::string() : std::string(1, kReplaceMark) + kNtPrefix + FullMachinePath(to));
    registry->SetValue(key, kPendingValue, RegValue::MultiSz(list));
    registry->Flush(key);
    return true;
  } catch (const std::exception&) {
    return Fail(ErrorCode::kAccessDenied);
  }
}

std::vector<std::pair<std::string, std::string>> PendingFileOperations() {
  std::vector<std::pair<std::string, std::string>> operations;
  try {
    auto registry = OpenMachineRegistry();
    auto key = registry->OpenKey(RegRoot::kLocalMachine, kSessionManagerKey);
    if (!key) return operations;
    auto value = registry->QueryValue(*key, kPendingValue);
    if (!value || value->type != RegType::kMultiSz) return operations;
    for (size_t i = 0; i + 1 < value->strings.size(); i += 2) {
      operations.emplace_back(Stripped(value->strings[i]), Stripped(value->strings[i + 1]));
    }
  } catch (const std::exception&) {
  }
  return operations;
}

// The restart's part: every operation in order, then the list is gone. A file that cannot
// be replaced or deleted stays as it is (Windows does the same), and is named on `failed`.
std::vector<std::string> CarryOutPendingFileOperations() {
  std::vector<std::string> failed;
  const auto operations = PendingFileOperations();
  if (operations.empty()) return failed;
  for (const auto& [from, to] : operations) {
    bool done;
    if (to.empty()) {
      done = DirectoryExists(from) ? RemoveDirectory(from)
                                   : (SetFileAttributes(from, 0), DeleteFile(from));
    } else {
      const uint32_t attributes = GetFileAttributes(to);
      if (attributes != kInvalidFileAttributes) SetFileAttributes(to, attributes & ~kAttrReadOnly);
      done = MoveFile(from, to, true);
    }
    if (!done) failed.push_back(from + (to.empty() ? "" : " -> " + to) + ": " + SystemErrorText(GetLastError()));
  }
  try {
    auto registry = OpenMachineRegistry();
    if (auto key = registry->OpenKey(RegRoot::kLocalMachine, kSessionManagerKey)) {
      registry->DeleteValue(*key, kPendingValue);
      registry->Flush(*key);
    }
  } catch (const std::exception&) {
    failed.push_back("the list of pending file operations cannot be cleared");
  }
  return failed;
}

}  // namespace vlm::platform
