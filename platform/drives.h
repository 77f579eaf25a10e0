// Drives of the machine: type, volume label, free space, the drive list.
#pragma once

#include <cstdint>
#include <string>

namespace vlm::platform {

// GetDriveType's answers, with Windows' numbers.
enum class DriveType : unsigned {
  kUnknown = 0,
  kNoRootDir = 1,
  kRemovable = 2,
  kFixed = 3,
  kRemote = 4,
  kCdRom = 5,
};

// The type of the drive whose root is `root` ("C:\" or "C:"; "" for the current
// directory's drive). kNoRootDir for a letter without a drive or a path that is no root.
DriveType GetDriveType(const std::string& root);

// The volume label of the drive of `root`, as GetVolumeInformation gives it. A network
// drive's label is not read (false, kNotSupported): a drive whose server is gone would hold
// the caller for long. A drive with no disk in it fails with the system's error, never with
// a box of the system's own.
bool GetVolumeLabel(const std::string& root, std::string* label);

// Free and total space of the disk that holds `path` (any directory of a drive; on the
// emulated machine also a host path, and the free space counts the space reserved for the
// host's root).
bool GetDiskFreeSpaceEx(const std::string& path, uint64_t* free_to_caller, uint64_t* total,
                        uint64_t* total_free);

// The same in clusters, as the 16-bit-era call reports it: 512-byte sectors, 64 per
// cluster, both counts capped so that no more than 2 GB show.
bool GetDiskFreeSpace(const std::string& root, uint32_t* sectors_per_cluster,
                      uint32_t* bytes_per_sector, uint32_t* free_clusters,
                      uint32_t* total_clusters);

// Bit n set when drive 'A' + n exists.
uint32_t GetLogicalDrives();

}  // namespace vlm::platform
