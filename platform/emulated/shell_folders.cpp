// The shell folders of the emulated machine: the values of its Shell Folders keys.
#include "platform/shell_folders.h"

#include "platform/system_info.h"

namespace vlm::platform {

std::optional<std::string> GetShellFolder(RegRoot root, const std::string& name) {
  auto registry = OpenMachineRegistry();
  auto key = registry->OpenKey(root, kShellFoldersKey);
  if (!key) return std::nullopt;
  auto value = registry->QueryValue(*key, name);
  if (!value) return std::nullopt;
  if (value->type != RegType::kSz && value->type != RegType::kExpandSz) {
    throw ERegistryError("Invalid data type for '" + name + "'");
  }
  return value->text;
}

}  // namespace vlm::platform
