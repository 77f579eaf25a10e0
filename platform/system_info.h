// Where Windows lives and which Windows it is: the Windows, system and temporary
// directories and the version.
#pragma once

#include <string>

namespace vlm::platform {

// The Windows directory etc., as the Windows calls give them (no trailing backslash).
std::string GetWindowsDirectory();
std::string GetSystemDirectory();
// The temporary directory with a trailing backslash: TMP, then TEMP, of the environment,
// else the Windows directory.
std::string GetTempPath();

struct OsVersionInfo {
  unsigned major = 0, minor = 0, build = 0;
  unsigned platform_id = 0;  // 1: Windows 9x, 2: Windows NT
  std::string csd_version;   // service pack text
};
OsVersionInfo GetVersionEx();

// The key whose values name the shell folders ("Common Programs", "Desktop", ...): under
// HKEY_LOCAL_MACHINE those of all users, under HKEY_CURRENT_USER the user's own.
inline constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

}  // namespace vlm::platform
