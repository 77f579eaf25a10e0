// Helpers shared by the file calls' implementations; not part of the interface.
#pragma once

#include <cstdint>
#include <string>

namespace vlm::platform::detail {

// The stored DOS attributes of a host file (archive when it has none), or of a directory.
uint32_t HostAttributes(const std::string& host, bool is_directory);
bool WriteHostAttributes(const std::string& host, uint32_t attributes);
// True when the host file exists and carries the read-only attribute.
bool IsReadOnly(const std::string& host);
// Creates every missing directory of the host path `host`.
bool MakeHostDirectories(const std::string& host);

}  // namespace vlm::platform::detail
