// Directory calls: create, remove, exists, and the current directory.
#pragma once

#include <string>

namespace vlm::platform {

// Creates one directory; its parent must exist. kFileExists when the name is taken.
bool CreateDirectory(const std::string& path);
// Creates the directory and every missing one above it; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// Removes an empty directory (kDirNotEmpty otherwise; a symbolic link is not a directory).
bool RemoveDirectory(const std::string& path);
bool DirectoryExists(const std::string& path);

// The current directory as a full Windows path; on the emulated machine a host path when
// the host's current directory lies outside every drive.
std::string GetCurrentDirectory();
// As on Windows, the process also keeps the directory it last had on each drive: a path
// "D:" or "D:NAME" on another drive than the current one is taken relative to it (to D:'s
// root while the process has had none there).
bool SetCurrentDirectory(const std::string& path);

}  // namespace vlm::platform
