// Directory calls of the machine: create, remove, exists; the current directory lives in
// path_map.h.
#pragma once

#include <string>

#include "platform/emulated/path_map.h"

namespace vlm::platform {

// Creates one directory; its parent must exist. EEXIST when the name is taken.
bool CreateDirectory(const std::string& path);
// Creates the directory and every missing one above it; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// Removes an empty directory (ENOTEMPTY otherwise; a symbolic link is not a directory).
bool RemoveDirectory(const std::string& path);
bool DirectoryExists(const std::string& path);

}  // namespace vlm::platform
