// How a run of setup ends, and the exit status each host's tools read for it.
#pragma once

#include <string>

namespace vlm {

enum class RunOutcome {
  kCompleted,        // the worker ran and the action completed
  kRestartRequired,  // a restart was requested; the run goes on after it
  kCancelled,        // the user cancelled (the wizard's Exit, the progress window's Cancel)
  kAlreadyRunning,   // another run of setup holds the machine
  kBadCommandLine,   // an unknown switch, or a switch without its file
  kCannotStart,      // no usable definition file, no log, no front end
  kFailed,           // every other end
};

// Linux keeps the statuses of the emulated machine's tests and scripts; Windows gives the
// ones deployment tools read from installers (3010 restart, 1602 cancelled, ...).
enum class ExitConvention { kLinux, kWindows };

// The convention of the host this program was built for.
ExitConvention HostExitConvention();

int ExitStatus(RunOutcome outcome, ExitConvention convention = HostExitConvention());

// The table for people: one line per status of `convention`, "  STATUS  MEANING".
std::string ExitStatusTable(ExitConvention convention = HostExitConvention());

}  // namespace vlm
