// Drives: type, label, free space and the drive list through the W calls.
//
// A probe of a drive with no disk in it (an empty card reader, a floppy drive) raises the
// system's own "no disk" box unless the thread's error mode says otherwise, so every probe
// runs under SEM_FAILCRITICALERRORS and gets an error back instead. A network drive whose
// server is gone can hold GetVolumeInformationW for a long time: its label is not read.
#include "platform/drives.h"

#include <algorithm>

#include "platform/directories.h"
#include "platform/paths.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

std::string RootOf(const std::string& root) {
  if (root.size() == 2 && root[1] == ':') return root + '\\';
  return root;
}

}  // namespace

DriveType GetDriveType(const std::string& root) {
  const std::string name = RootOf(root);
  win32::NoCriticalErrorBoxes quiet;
  return static_cast<DriveType>(
      win32::g_system.GetDriveTypeW(name.empty() ? nullptr : win32::Wide(name).c_str()));
}

bool GetVolumeLabel(const std::string& root, std::string* label) {
  const std::wstring name = win32::Wide(RootOf(root));
  win32::NoCriticalErrorBoxes quiet;
  if (win32::g_system.GetDriveTypeW(name.c_str()) == DRIVE_REMOTE) {
    return Fail(ErrorCode::kNotSupported);
  }
  wchar_t buffer[MAX_PATH + 1] = {};
  if (!win32::g_system.GetVolumeInformationW(name.c_str(), buffer, MAX_PATH + 1, nullptr,
                                             nullptr, nullptr, nullptr, 0)) {
    return win32::FailWithLastError();
  }
  *label = win32::Utf8(buffer);
  return true;
}

bool GetDiskFreeSpaceEx(const std::string& path, uint64_t* free_to_caller, uint64_t* total,
                        uint64_t* total_free) {
  // The space of a directory not made yet is that of the disk it will be made on: the
  // nearest existing directory above it answers for it (the call itself wants one that
  // exists).
  std::string existing = path;
  while (!existing.empty() && !DirectoryExists(existing)) {
    const std::string parent = DirectoryOf(existing);
    if (parent == existing) break;
    existing = parent;
  }
  if (existing.empty()) existing = path;
  ULARGE_INTEGER caller, all, free;
  win32::NoCriticalErrorBoxes quiet;
  if (!::GetDiskFreeSpaceExW(win32::WidePath(existing).c_str(), &caller, &all, &free)) {
    return win32::FailWithLastError();
  }
  if (free_to_caller) *free_to_caller = caller.QuadPart;
  if (total) *total = all.QuadPart;
  if (total_free) *total_free = free.QuadPart;
  return true;
}

bool GetDiskFreeSpace(const std::string& root, uint32_t* sectors_per_cluster,
                      uint32_t* bytes_per_sector, uint32_t* free_clusters,
                      uint32_t* total_clusters) {
  // The 16-bit-era answer, the same on every host: 512-byte sectors, 64 to a cluster, and
  // no more than 2 GB either way, as old callers expect.
  uint64_t caller = 0, total = 0;
  if (!GetDiskFreeSpaceEx(root, &caller, &total, nullptr)) return false;
  constexpr uint64_t kCluster = 512 * 64;
  constexpr uint64_t kMaxClusters = (uint64_t{2} << 30) / kCluster - 1;
  *sectors_per_cluster = 64;
  *bytes_per_sector = 512;
  *free_clusters = static_cast<uint32_t>(std::min(caller / kCluster, kMaxClusters));
  *total_clusters = static_cast<uint32_t>(std::min(total / kCluster, kMaxClusters));
  return true;
}

uint32_t GetLogicalDrives() { return ::GetLogicalDrives(); }

}  // namespace vlm::platform
