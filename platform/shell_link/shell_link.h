// Shortcut files (.lnk) in the Shell Link binary format, encoded and decoded in memory.
//
// What is written: the 76-byte header (class id 00021401-0000-0000-C000-000000000046, icon
// index, show command), a LinkInfo block holding the target as a local base path (or, for
// "\\server\share\..." targets, as a network share and a suffix) in UTF-16 and, where it
// can hold it, in code page 1251 (else the ANSI copy is empty), the string data (description,
// relative path, working directory, arguments, icon location) in UTF-16 with the IsUnicode
// flag so that every letter survives, and an empty
// extra-data list. No item ID list is written: readers resolve the target from LinkInfo.
//
// What is read: the same, with string data in UTF-16 or in the ANSI code page (taken as
// 1251); an item ID list and extra data blocks are skipped. A link whose target exists only
// as an item ID list reads with an empty target. Any input is safe to decode: every length
// and offset is checked against the bytes it points into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace vlm {
class EShellLinkError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EShellLinkError"; }
};
}  // namespace vlm

namespace vlm::platform {

// The window state the target starts in, with the Windows numbers. A file with another
// number reads as kNormal, as the format requires.
enum class ShowCommand : uint32_t { kNormal = 1, kMaximized = 3, kMinNoActive = 7 };

// The fields of a shortcut; texts are UTF-8.
struct ShellLink {
  std::string target;  // full path of the target, "C:\DIR\PROG.EXE" or "\\server\share\..."
  std::string arguments;
  std::string working_directory;
  std::string icon_location;
  int32_t icon_index = 0;
  std::string description;
  std::string relative_path;  // the target relative to the .lnk file; optional
  ShowCommand show_command = ShowCommand::kNormal;

  bool operator==(const ShellLink&) const = default;
};

// The bytes of a .lnk file. Raises EShellLinkError when a text is longer than the format's
// 65535 UTF-16 units.
std::string EncodeShellLink(const ShellLink& link);

// The fields of a .lnk file, or std::nullopt with the reason in `error` when the bytes are
// not a shell link or are damaged.
std::optional<ShellLink> DecodeShellLink(std::string_view bytes, std::string* error = nullptr);

}  // namespace vlm::platform
