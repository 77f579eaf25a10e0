// Windows path rules as pure functions: no file system, no machine.
//
// Paths are UTF-8 text. "\" and "/" both separate components. A path that starts
// with "/" is a host path (the host's own name for a file, which Z: shows as the same
// path); every other absolute path starts with a drive letter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vlm::platform {

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True for a host path ("/tmp/x").
inline bool IsHostPath(std::string_view path) { return !path.empty() && path[0] == '/'; }

// The drive letter in upper case when `path` starts with "X:", else 0.
char DriveLetterOf(std::string_view path);

// Splits into components, dropping empty ones and ".", and resolving ".." (never above
// the first component).
std::vector<std::string> SplitComponents(std::string_view path);

// The full form of `path` as GetFullPathName gives it: "C:\DIR\NAME" (or "C:\" for a
// root; host paths stay host paths, "/DIR/NAME"), each component of a drive path without
// the dots and blanks it ends with. `current` is the full current directory.
// Returns "" for what the machine cannot name: UNC paths ("\\server\share") and device
// names.
std::string FullPathName(std::string_view path, std::string_view current);

// True when Windows takes the name as a device: CON, PRN, AUX, NUL, COM0 to COM9 and LPT0
// to LPT9 (also with the superscript digits ¹ ² ³), in any letter case, with any extension
// and with dots and blanks after it ("nul.txt", "Com1 .log", "AUX. "). A file of that name
// cannot be made: Windows opens the device instead.
bool IsDeviceName(std::string_view name);

// `name` without the dots and blanks it ends with, which Windows drops from every name it
// is given ("readme.txt. " names "readme.txt").
std::string_view WithoutTrailingDotsAndBlanks(std::string_view name);

// The last component of `path` ("" for a root).
std::string FileNameOf(std::string_view path);
// Everything before the last component, without the separator ("C:\" for a file at a root).
std::string DirectoryOf(std::string_view path);

// "A" + "\" + "B" with exactly one backslash between.
std::string JoinPath(std::string_view dir, std::string_view name);

// Windows wildcard matching without regard to case: "*" any run, "?" one character;
// "*.*" matches every name, also one without a dot, and a pattern ending in "." matches
// names without an extension.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace vlm::platform
