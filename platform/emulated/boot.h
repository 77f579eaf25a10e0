// A simulated restart and logon: `machine boot` runs the start-up folders' shortcuts.
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vlm::platform {

// What boot needs of a shortcut file.
struct StartupShortcut {
  std::string target;             // Windows path of the program
  std::string arguments;
  std::string working_directory;  // "" = the program's directory
};

// Decodes the bytes of a .lnk file; false for one it cannot read.
using ShortcutDecoder = std::function<bool(const std::string& bytes, StartupShortcut* out)>;

// The restart's file operations (platform/files_in_use.h): replaces and deletes what was
// left for the restart, in order, and clears the list. The ones that failed, one line each.
std::vector<std::string> CarryOutPendingFileOperations();

// Carries out the pending file operations (printing "pending file operation failed: ..."
// for each that fails), clears the restart request, builds the logon environment and runs every .lnk of the
// all-users start-up folder, then of the current user's, each in name order, waiting for
// each. Prints "NAME: STATUS" per shortcut (NAME without ".lnk"; STATUS the exit status,
// or "cannot start: REASON" / "cannot read"). Returns the first non-zero status (1 for a
// shortcut that could not be read or started), else 0.
int BootMachine(const ShortcutDecoder& decode, std::ostream& out);

}  // namespace vlm::platform
