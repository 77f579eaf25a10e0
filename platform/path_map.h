// Windows paths of the machine to host paths and back, and the current directory.
//
// A drive letter picks the drive's host root; each further component is looked up
// exactly first, then without regard to case (the first match in host byte order), so
// that writing "README.TXT" where "readme.txt" exists reuses it. A host path ("/x/y")
// passes through with the same component lookup and no drive. The machine's own
// directory is never reachable through a drive whose root lies above it (Z:).
#pragma once

#include <string>

namespace vlm::platform {

enum class Access { kRead, kWrite };

struct ResolvedPath {
  std::string host;       // UTF-8, absolute
  std::string full;       // the full Windows path (code page 1251)
  char drive = 0;         // 0 for a host path
  bool read_only = false; // the drive refuses changes
};

// Resolves `path`. With Access::kWrite a read-only drive fails with EACCES. Other
// failures: ENOENT for a path no drive holds or inside the machine's directory through
// Z:, EINVAL for UNC and other unnamed forms. Sets the last error on failure.
bool ResolvePath(const std::string& path, Access access, ResolvedPath* out);

// The host path of `path`, or "" when it has none.
std::string HostPath(const std::string& path);

// The Windows path of a host path by the longest matching drive root, or "" when the
// host path lies outside every drive (or its name cannot be written in code page 1251).
std::string WindowsPathOf(const std::string& host);

// The current directory as a full Windows path; a host path when the host's current
// directory lies outside every drive.
std::string GetCurrentDirectory();
// As on Windows, the process also keeps the directory it last had on each drive: a path
// "D:" or "D:NAME" on another drive than the current one is taken relative to it (to D:'s
// root while the process has had none there).
bool SetCurrentDirectory(const std::string& path);

}  // namespace vlm::platform
