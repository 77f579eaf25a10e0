// Windows paths of the machine to host paths and back.
//
// A drive letter picks the drive's host root; each further component is looked up
// exactly first, then without regard to case (the first match in host byte order), so
// that writing "README.TXT" where "readme.txt" exists reuses it. A host path ("/x/y")
// passes through with the same component lookup and no drive. The machine's own
// directory is never reachable through a drive whose root lies above it (Z:).
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include <string>

#include "platform/host_path.h"

namespace vlm::platform {

struct ResolvedPath {
  std::string host;       // UTF-8, absolute
  std::string full;       // the full Windows path
  char drive = 0;         // 0 for a host path
  bool read_only = false; // the drive refuses changes
};

// Resolves `path`. With Access::kWrite a read-only drive fails with EACCES. Other
// failures: ENOENT for a path no drive holds or inside the machine's directory through
// Z:, EINVAL for UNC and other unnamed forms. Sets the last error on failure (the Windows
// errors of those errno values).
bool ResolvePath(const std::string& path, Access access, ResolvedPath* out);

// The Windows path of a host path by the longest matching drive root, or "" when the
// host path lies outside every drive (or its name is not UTF-8 text).
std::string WindowsPathOf(const std::string& host);

}  // namespace vlm::platform
