// Shortcut files on the machine: written and read the way the machine's shell does it.
#pragma once

#include <optional>
#include <string>

#include "platform/shell_link/shell_link.h"

namespace vlm::platform {

// Creates or replaces the shortcut `file` (a .lnk path). Raises EShellLinkError for a link
// the format cannot hold (a text too long); false with the last error set when the file
// cannot be written.
bool SaveShortcut(const std::string& file, const ShellLink& link);
// The fields of the shortcut `file`; std::nullopt when it cannot be read or is no shortcut.
std::optional<ShellLink> LoadShortcut(const std::string& file);

}  // namespace vlm::platform
