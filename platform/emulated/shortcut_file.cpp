// Shortcut files of the emulated machine: the .lnk bytes, written atomically.
#include "platform/shell_link/shortcut_file.h"

#include "platform/files.h"

namespace vlm::platform {

bool SaveShortcut(const std::string& file, const ShellLink& link) {
  return ReplaceFileAtomically(file, EncodeShellLink(link));
}

std::optional<ShellLink> LoadShortcut(const std::string& file) {
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) return std::nullopt;
  return DecodeShellLink(bytes);
}

}  // namespace vlm::platform
