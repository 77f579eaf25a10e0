// The registry of the machine this process runs in: the database in the machine's directory.
// A machine used for the first time is created with its default values on the way.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include <memory>
#include <string>

#include "platform/emulated/machine.h"
#include "platform/emulated/registry_database.h"

namespace vlm::platform {

std::string MachineRegistryFile() { return Machine::Current().RegistryFile(); }

std::unique_ptr<Registry> OpenMachineRegistry() {
  return std::make_unique<RegistryDatabase>(MachineRegistryFile());
}

// The emulated machine's registry has a single view.
std::string RegImportArguments(const std::string& file) { return "IMPORT " + file; }

}  // namespace vlm::platform
