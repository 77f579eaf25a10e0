// The shell's folders: where the program menu, the desktop and the start-up folder live.
#pragma once

#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace vlm::platform {

// The folder the shell names `name` ("Common Programs", "Common Desktop", "Common Startup"
// under kLocalMachine, for all users; "Programs", "Desktop", "Startup" under kCurrentUser,
// for the user). std::nullopt when the machine has none. The emulated machine keeps them in
// the Shell Folders key and raises ERegistryError for a value there that is no text;
// Windows answers from the shell itself.
std::optional<std::string> GetShellFolder(RegRoot root, const std::string& name);

}  // namespace vlm::platform
