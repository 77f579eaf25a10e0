// Where the registry database of the machine lives: the machine layer decides, and a
// machine used for the first time is created with its default values on the way.
#include <string>

#include "platform/emulated/machine.h"
#include "platform/registry/registry.h"

namespace vlm::platform {

std::string MachineRegistryFile() { return Machine::Current().RegistryFile(); }

}  // namespace vlm::platform
