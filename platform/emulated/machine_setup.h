// What a fresh machine holds: directories, shell folders, tools and registry defaults.
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include <string>
#include <vector>

#include "platform/emulated/machine.h"

namespace vlm::platform {

// A shell folder: its value name under ...\Explorer\Shell Folders and its directory.
struct ShellFolder {
  bool all_users = false;  // HKEY_LOCAL_MACHINE; else HKEY_CURRENT_USER
  std::string name;        // "Programs", "Common Startup", ...
  std::string path;
};

inline constexpr char kEnvironmentKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

std::vector<ShellFolder> DefaultShellFolders(PlatformFamily family);

// The directory of a shell folder as the registry records it, else its default; "" when
// the family has no such folder.
std::string ShellFolderPath(bool all_users, const std::string& name);

// Completes a machine whose settings exist: directories, reg.exe, autoexec.bat, registry
// values. Leaves what is there already.
bool PopulateMachine(const Machine& machine, std::string* error);

// The system Path value of an NT machine's registry ("" when it has none).
std::string ReadSystemPath(const Machine& machine);

}  // namespace vlm::platform
