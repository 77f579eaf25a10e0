// Registry script files (.reg): reading them into a list of changes, applying the list in
// one transaction, and writing a key tree out.
//
// Two dialects are read, told apart by the first line:
//   "REGEDIT4"                              text in code page 1251; the text inside
//                                           hex(1)/hex(2)/hex(7) data is code page 1251
//   "Windows Registry Editor Version 5.00"  normally UTF-16LE with a byte-order mark; the
//                                           text inside hex(N) data is UTF-16LE
// The file's own encoding is taken from its byte-order mark (UTF-16LE, UTF-8), code page
// 1251 without one, whatever the header says. Every text comes out as UTF-8.
//
// Lines: "[ROOT\path]" opens (and creates) a key, "[-ROOT\path]" deletes a key tree,
// "name"=DATA and @=DATA set a value of the last opened key, "name"=- deletes one. DATA is
// "text" (with \\ and \" escaped), dword:XXXXXXXX, hex:BYTES (REG_BINARY) or hex(N):BYTES
// (type N); a line ending in a backslash outside quotes goes on in the next line. Blank
// lines and lines starting with ';' are skipped. Roots: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,
// their short forms HKLM and HKCU, and HKEY_CLASSES_ROOT, which is
// HKEY_LOCAL_MACHINE\Software\Classes as it is for a Windows program that writes to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/registry/registry.h"

namespace vlm {
// A malformed script. The message starts with "line N: ".
class ERegFileError : public Exception {
 public:
  ERegFileError(int line, const std::string& message)
      : Exception("line " + std::to_string(line) + ": " + message), line_(line) {}
  const char* ClassName() const override { return "ERegFileError"; }
  int line() const { return line_; }

 private:
  int line_;
};
}  // namespace vlm

namespace vlm::platform {

struct RegFileChange {
  enum Kind { kOpenKey, kDeleteKey, kSetValue, kDeleteValue };
  Kind kind = kOpenKey;
  RegRoot root = RegRoot::kLocalMachine;
  std::string path;  // key path below the root
  std::string name;  // value name, for kSetValue and kDeleteValue
  RegValue value;    // for kSetValue
  int line = 0;      // where the change starts in the file
};

// Reads a whole script; raises ERegFileError at the first malformed line.
std::vector<RegFileChange> ParseRegFile(std::string_view file_bytes);

// Applies the changes in one transaction: all of them or, when one raises, none.
void ApplyRegFile(Registry& registry, const std::vector<RegFileChange>& changes);

// ParseRegFile then ApplyRegFile.
void ImportRegFile(Registry& registry, std::string_view file_bytes);

// The key `path` of `root` with its values and all its subkeys, as a
// "Windows Registry Editor Version 5.00" file in UTF-16LE with a byte-order mark. Keys and
// values appear in the registry's order. A string that holds a line break or a NUL is
// written as hex(1) so that the file reads back to the same value. Raises ERegistryError
// when the key does not exist.
std::string ExportRegFile(Registry& registry, RegRoot root, std::string_view path);

}  // namespace vlm::platform
