// Fuzzes the registry script reader. A script that parses is applied to an empty registry
// in memory, exported, imported into a second one and exported again: both exports must be
// the same bytes, or export and import disagree about some value.
#include <cstdint>
#include <string_view>

#include "platform/emulated/registry_database.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"

using namespace vlm::platform;

namespace {

std::string ExportAll(Registry& reg) {
  return ExportRegFile(reg, RegRoot::kLocalMachine, "") +
         ExportRegFile(reg, RegRoot::kCurrentUser, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<RegFileChange> changes;
  try {
    changes = ParseRegFile(bytes);
  } catch (const vlm::ERegFileError&) {
    return 0;
  }
  RegistryDatabase first(":memory:");
  try {
    ApplyRegFile(first, changes);
  } catch (const vlm::ERegistryError&) {
    return 0;  // a name the registry refuses, found when applied
  }
  const std::string hklm = ExportRegFile(first, RegRoot::kLocalMachine, "");
  const std::string hkcu = ExportRegFile(first, RegRoot::kCurrentUser, "");
  RegistryDatabase second(":memory:");
  ImportRegFile(second, hklm);
  ImportRegFile(second, hkcu);
  if (ExportAll(second) != hklm + hkcu) __builtin_trap();
  return 0;
}
