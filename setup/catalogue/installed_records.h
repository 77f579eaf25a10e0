// The registry record of the installed subsystems: one string value "Installed" per
// installed subsystem, named by its short name, under HKEY_LOCAL_MACHINE.
#pragma once

#include <string>
#include <vector>

namespace vlm {

namespace platform {
class Registry;
}

// Below HKEY_LOCAL_MACHINE. Its existence tells that an installation is present.
inline constexpr const char* kSubSystemsKey = "\\Software\\Velmora\\SubSystems";
inline constexpr const char* kInstalledData = "Installed";

// UpdateSubsystemRegistry modes.
inline constexpr int kRegisterSubsystems = 1;
inline constexpr int kUnregisterSubsystems = 2;

// The value names of the key in the registry's order; empty when the key cannot be opened.
std::vector<std::string> ReadInstalledNames(platform::Registry& registry);
// The same in the registry of this process's machine.
std::vector<std::string> ReadInstalledNames();

}  // namespace vlm
