// The host's own name of a file, for what opens files by name outside this layer.
//
// A few things take a path the host itself must open: the archive reader's extraction tree,
// the pictures of the windows, a plug-in's data files. On the emulated machine a Windows
// path maps into the machine's drives (a UTF-8 host path); on Windows it is the same path
// in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vlm::platform {

enum class Access { kRead, kWrite };

// The host path of `path` (a Windows path), or "" with the last error set
// when no host file can stand for it. With Access::kWrite a path on a drive that refuses
// changes fails with kAccessDenied.
std::string HostPath(const std::string& path, Access access = Access::kRead);

// The directory of the running program as the host names it; "" when it cannot be told.
std::string ProgramHostDirectory();

// The whole contents of the host file `host`; false (last error set) when it cannot be read.
bool ReadHostFile(const std::string& host, std::string* contents);
// Creates or truncates the host file `host` and writes `contents` (a hidden or system file is
// replaced too, and keeps those attributes); false (last error set) when that fails.
bool WriteHostFile(const std::string& host, std::string_view contents);

}  // namespace vlm::platform
