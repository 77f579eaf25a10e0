// Resolution of Windows paths against the machine's drive map.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/emulated/path_map.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/codepage.h"
#include "platform/name_case.h"
#include "platform/directories.h"
#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/machine.h"
#include "platform/host_path.h"
#include "platform/last_error.h"
#include "platform/paths.h"

namespace vlm::platform {
namespace {

std::string HostJoin(const std::string& base, const std::string& name) {
  return base == "/" ? "/" + name : base + "/" + name;
}

// The entry of `dir` that equals `name` without regard to case; the first
// in byte order when several do. "" when none does.
std::string FindCaseTwin(const std::string& dir, const std::string& name) {
  DIR* d = g_host.opendir(dir.c_str());
  if (!d) return "";
  std::string best;
  while (struct dirent* e = g_host.readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (EqualNames(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  g_host.closedir(d);
  return best;
}

// Appends `parts` to `base`, each looked up exactly, then by its case twin; once one is
// missing the rest are taken as written.
std::string ResolveComponents(std::string base, const std::vector<std::string>& parts) {
  bool exists = true;
  for (const auto& part : parts) {
    std::string exact = HostJoin(base, part);
    if (exists) {
      struct stat st;
      if (g_host.lstat(exact.c_str(), &st) == 0) {
        base = exact;
        continue;
      }
      std::string twin = FindCaseTwin(base, part);
      if (!twin.empty()) {
        base = HostJoin(base, twin);
        continue;
      }
      exists = false;
    }
    base = exact;
  }
  return base;
}

bool IsInside(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                         path[dir.size()] == '/');
}

// Whether `host` is the machine's own directory or inside it, also through symbolic links
// of its existing part.
bool ReachesMachine(const std::string& host, const std::string& machine_dir) {
  if (IsInside(host, machine_dir)) return true;
  std::string probe = host;
  while (probe.size() > 1) {
    char buffer[PATH_MAX];
    if (::realpath(probe.c_str(), buffer)) return IsInside(buffer, machine_dir);
    probe = probe.substr(0, probe.find_last_of('/'));
    if (probe.empty()) probe = "/";
  }
  return false;
}

// The directory the process last had on each drive. Windows keeps one per drive in the
// process, and "D:" or "D:NAME" is taken relative to D:'s own, not to D:'s root. The
// record belongs to the machine it was made on.
struct DriveDirectories {
  std::mutex mutex;
  std::string machine;
  std::map<char, std::string> dirs;
};

DriveDirectories& Remembered() {
  static DriveDirectories remembered;
  return remembered;
}

void RememberDirectory(const std::string& full) {
  const char drive = DriveLetterOf(full);
  if (!drive) return;
  DriveDirectories& r = Remembered();
  std::lock_guard lock(r.mutex);
  const std::string machine = Machine::Current().dir();
  if (r.machine != machine) {
    r.dirs.clear();
    r.machine = machine;
  }
  r.dirs[drive] = full;
}

// What a relative `path` is taken relative to: the current directory, or, when the path
// names another drive ("D:NAME"), the directory the process last had there.
std::string RelativeBase(const std::string& path) {
  std::string current = GetCurrentDirectory();
  const char drive = DriveLetterOf(path);
  if (!drive || (path.size() > 2 && IsSeparator(path[2])) || DriveLetterOf(current) == drive) {
    return current;
  }
  DriveDirectories& r = Remembered();
  std::lock_guard lock(r.mutex);
  if (r.machine != Machine::Current().dir()) return current;
  auto found = r.dirs.find(drive);
  return found == r.dirs.end() ? current : found->second;
}

}  // namespace

bool ResolvePath(const std::string& path, Access access, ResolvedPath* out) {
  if (path.empty()) return Fail(ENOENT);
  std::string full =
      IsHostPath(path) ? FullPathName(path, "") : FullPathName(path, RelativeBase(path));
  if (full.empty()) return Fail(EINVAL);
  ResolvedPath resolved;
  resolved.full = full;
  if (IsHostPath(full)) {
    resolved.host = ResolveComponents("/", SplitComponents(full));
    *out = resolved;
    return true;
  }
  const Machine& machine = Machine::Current();
  const Drive* drive = machine.FindDrive(DriveLetterOf(full));
  if (!drive) return Fail(ENOENT);
  resolved.drive = drive->letter;
  resolved.read_only = drive->read_only;
  resolved.host = ResolveComponents(drive->host_root, SplitComponents(full.substr(2)));
  if (IsInside(machine.dir(), drive->host_root) && ReachesMachine(resolved.host, machine.dir())) {
    return Fail(ENOENT);
  }
  if (access == Access::kWrite && resolved.read_only) return Fail(EACCES);
  *out = resolved;
  return true;
}

std::string HostPath(const std::string& path, Access access) {
  ResolvedPath resolved;
  return ResolvePath(path, access, &resolved) ? resolved.host : std::string();
}

std::string WindowsPathOf(const std::string& host) {
  if (host.empty() || host[0] != '/') return "";
  std::string path = "/";
  for (const auto& part : SplitComponents(host)) path = HostJoin(path, part);
  const Machine& machine = Machine::Current();
  const Drive* best = nullptr;
  for (const auto& drive : machine.drives()) {
    if (!IsInside(path, drive.host_root)) continue;
    if (IsInside(machine.dir(), drive.host_root) && IsInside(path, machine.dir())) continue;
    if (!best || drive.host_root.size() > best->host_root.size()) best = &drive;
  }
  if (!best) return "";
  std::string rest = best->host_root == "/" ? path.substr(1)
                                            : path.substr(std::min(path.size(),
                                                                   best->host_root.size() + 1));
  if (!IsValidUtf8(rest)) return "";
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return std::string(1, best->letter) + ":\\" + rest;
}

std::string GetCurrentDirectory() {
  char buffer[PATH_MAX];
  if (!g_host.getcwd(buffer, sizeof buffer)) return "/";
  std::string windows = WindowsPathOf(buffer);
  return windows.empty() ? std::string(buffer) : windows;
}

bool SetCurrentDirectory(const std::string& path) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kRead, &resolved)) return false;
  if (g_host.chdir(resolved.host.c_str()) != 0) return Fail(errno);
  RememberDirectory(GetCurrentDirectory());
  return true;
}

}  // namespace vlm::platform
