// Registering and reading the installed subsystems.
#include "setup/catalogue/installed_records.h"

#include "platform/registry/registry.h"
#include "setup/catalogue/sys_tree.h"

namespace vlm {

using platform::RegRoot;

bool TSysTree::UpdateSubsystemRegistry(platform::Registry& registry,
                                       const platform::RegKey& key, int mode) const {
  // Each subsystem before its children, top-level ones in order. The first error ends the
  // walk; what was written before it stays. The caller hears of it: a record that misses
  // an installed subsystem makes the next run take the installation for another one.
  std::vector<const TSysNode*> order;
  ForEachPreOrder([&](const TSysNode& node) { order.push_back(&node); });
  try {
    for (const TSysNode* node : order) {
      const std::string& name = node->Info.ShortName;
      if (mode == kRegisterSubsystems && node->Info.Selected) {
        if (!registry.QueryValue(key, name)) {
          registry.SetValue(key, name, platform::RegValue::Sz(kInstalledData));
        }
      } else if (mode == kUnregisterSubsystems && !node->Info.WasSelected) {
        registry.DeleteValue(key, name);
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::vector<std::string> ReadInstalledNames(platform::Registry& registry) {
  try {
    std::optional<platform::RegKey> key = registry.OpenKey(RegRoot::kLocalMachine, kSubSystemsKey);
    if (!key) return {};
    return registry.EnumValueNames(*key);
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<std::string> ReadInstalledNames() {
  try {
    auto registry = platform::OpenMachineRegistry();
    return ReadInstalledNames(*registry);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace vlm
