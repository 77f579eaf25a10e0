// The command line of setup: its switches, and the forms the definition gives it (none,
// UNINSTALL, the path of a saved state).
//
//   /answers=FILE      unattended run from an answer file (as VLM_ANSWERS=FILE)
//   /saveanswers=FILE  the run recorded as an answer file (as VLM_SAVEANSWERS=FILE)
//   /log=FILE          the run's log appended to FILE instead of TEMP\vlminst.log
//   /?                 the usage; on Linux also --help, and --version
//
// A switch is "/" followed by letters or "?" (with "=VALUE" for the two files), or any
// argument that starts with "-". Switch names ignore letter case. An unknown switch is a
// usage error, never taken for a saved-state path; every other argument is one of the
// definition's forms, joined as before.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vlm {

struct SetupOptions {
  // The arguments that are not switches, as given (UTF-8).
  std::vector<std::string> params;
  std::optional<std::string> answers;       // /answers=FILE
  std::optional<std::string> save_answers;  // /saveanswers=FILE
  std::optional<std::string> log;           // /log=FILE
  bool help = false;
  bool version = false;
  // Why the command line is unusable; "" when it is fine.
  std::string error;
};

// How many of `args` (the whole command line split, the program first) name the program. A
// program in a folder with blanks, started unquoted ("C:\Distrib\Velmora Setup 2\setup.exe"),
// receives its own name in pieces at the blanks; the fewest first pieces that, joined with
// blanks, name an existing file (`exists`, which also tries the name with ".exe") are the
// program. 1 when none do, or when the first piece alone is the program.
size_t ProgramPieces(const std::vector<std::string>& args,
                     const std::function<bool(const std::string&)>& exists);

// Reads `args` (the program's arguments without its own name, UTF-8). `posix_switches`
// accepts --help and --version, as programs on Linux do.
SetupOptions ParseSetupOptions(const std::vector<std::string>& args, bool posix_switches);

// The usage text (English), ending with the exit statuses of this host.
std::string SetupUsage(bool posix_switches);

}  // namespace vlm
