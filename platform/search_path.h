// Finding programs and libraries the way Windows does, and short path names.
#pragma once

#include <string>
#include <vector>

namespace vlm::platform {

// The directory of the running program as a Windows path ("" when no drive holds it).
std::string GetProgramDirectory();
// The full Windows path of the running program (GetModuleFileName of the program); "" when
// no drive holds it.
std::string GetProgramFileName();

// SearchPath: looks for `name` (with `extension` added when the name has none) in `dirs`
// when given, else in the program's directory, the current directory, the system
// directory, the Windows directory and the directories of Path. A name with a directory
// part is only checked where it points. Returns the full path, or "" (last error kFileNotFound).
std::string SearchPath(const std::string& name, const std::string& extension,
                       const std::vector<std::string>* dirs = nullptr);

// The directories LoadLibrary tries: the program's, the system, the Windows, the current
// directory, then Path.
std::vector<std::string> LibrarySearchDirectories();

// The 8.3 form of an existing path. The machine's drives keep no short names, so an
// existing path is its own short form, as on a volume without them; a missing one fails.
bool GetShortPathName(const std::string& path, std::string* short_path);

}  // namespace vlm::platform
