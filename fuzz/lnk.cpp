// Fuzzes the shortcut reader. Whatever it reads must encode and read back to the same fields.
#include <cstdint>
#include <string_view>

#include "platform/shell_link/shell_link.h"

using namespace vlm::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<ShellLink> link = DecodeShellLink(bytes);
  if (!link) return 0;
  std::optional<ShellLink> again = DecodeShellLink(EncodeShellLink(*link));
  if (!again || !(*again == *link)) __builtin_trap();
  return 0;
}
