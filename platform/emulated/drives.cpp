// Drive calls answered from the machine's drive map and the host's file systems.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/drives.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

#include "platform/directories.h"
#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/path_map.h"
#include "platform/last_error.h"
#include "platform/paths.h"

namespace vlm::platform {
namespace {

// The drive named by a root such as "C:\", "C:" or "C:/"; null otherwise.
const Drive* DriveOfRoot(const std::string& root) {
  std::string named = root.empty() ? GetCurrentDirectory().substr(0, 2) : root;
  char letter = DriveLetterOf(named);
  if (!letter) return nullptr;
  if (named.size() > 3 || (named.size() == 3 && !IsSeparator(named[2]))) return nullptr;
  return Machine::Current().FindDrive(letter);
}

// The nearest existing directory at or above `host`.
std::string ExistingAncestor(std::string host) {
  struct stat st;
  while (host.size() > 1 && g_host.stat(host.c_str(), &st) != 0) {
    host = host.substr(0, host.find_last_of('/'));
    if (host.empty()) host = "/";
  }
  return host;
}

}  // namespace

DriveType GetDriveType(const std::string& root) {
  const Drive* drive = DriveOfRoot(root);
  return drive ? drive->type : DriveType::kNoRootDir;
}

bool GetVolumeLabel(const std::string& root, std::string* label) {
  const Drive* drive = DriveOfRoot(root);
  if (!drive) return Fail(ENOENT);
  if (drive->type == DriveType::kRemote) return Fail(ErrorCode::kNotSupported);
  *label = drive->label;
  return true;
}

bool GetDiskFreeSpaceEx(const std::string& path, uint64_t* free_to_caller, uint64_t* total,
                        uint64_t* total_free) {
  ResolvedPath resolved;
  if (!ResolvePath(path, Access::kRead, &resolved)) return false;
  struct statvfs st;
  if (g_host.statvfs(ExistingAncestor(resolved.host).c_str(), &st) != 0) return Fail(errno);
  uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  if (free_to_caller) *free_to_caller = uint64_t{st.f_bavail} * unit;
  if (total) *total = uint64_t{st.f_blocks} * unit;
  if (total_free) *total_free = uint64_t{st.f_bfree} * unit;
  return true;
}

bool GetDiskFreeSpace(const std::string& root, uint32_t* sectors_per_cluster,
                      uint32_t* bytes_per_sector, uint32_t* free_clusters,
                      uint32_t* total_clusters) {
  uint64_t free_bytes = 0, total_bytes = 0;
  if (!GetDiskFreeSpaceEx(root.empty() ? "." : root, &free_bytes, &total_bytes, nullptr)) {
    return false;
  }
  constexpr uint32_t kSector = 512, kPerCluster = 64;
  constexpr uint64_t kCluster = uint64_t{kSector} * kPerCluster;
  // 2 GB less one cluster: the largest size the old call could report.
  constexpr uint64_t kMaxClusters = (uint64_t{2} << 30) / kCluster - 1;
  *sectors_per_cluster = kPerCluster;
  *bytes_per_sector = kSector;
  *free_clusters = static_cast<uint32_t>(std::min(free_bytes / kCluster, kMaxClusters));
  *total_clusters = static_cast<uint32_t>(std::min(total_bytes / kCluster, kMaxClusters));
  return true;
}

uint32_t GetLogicalDrives() {
  uint32_t mask = 0;
  for (const auto& drive : Machine::Current().drives()) mask |= 1u << (drive.letter - 'A');
  return mask;
}

}  // namespace vlm::platform
