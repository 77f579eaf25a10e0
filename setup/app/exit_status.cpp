// The exit status table of setup: one row per outcome, one column per host.
#include "setup/app/exit_status.h"

#include <cstdio>
#include <iterator>

#include "platform/console.h"

namespace vlm {
namespace {

struct Row {
  RunOutcome outcome;
  int linux_status;
  int windows_status;
  const char* meaning;
};

// Windows' numbers are the installer results deployment tools know: ERROR_SUCCESS,
// ERROR_SUCCESS_REBOOT_REQUIRED, ERROR_INSTALL_USEREXIT, ERROR_INSTALL_ALREADY_RUNNING,
// ERROR_INVALID_COMMAND_LINE and ERROR_INSTALL_FAILURE.
constexpr Row kTable[] = {
    {RunOutcome::kCompleted, 0, 0, "done"},
    {RunOutcome::kRestartRequired, 3, 3010, "restart required; setup goes on after it"},
    {RunOutcome::kCancelled, 1, 1602, "cancelled by the user"},
    {RunOutcome::kAlreadyRunning, 1, 1618, "another setup is running on this computer"},
    {RunOutcome::kBadCommandLine, 2, 1639, "bad command line"},
    {RunOutcome::kCannotStart, 2, 1603,
     "cannot start: no definition file, no log or no front end"},
    {RunOutcome::kFailed, 1, 1603, "not done (the log says why)"},
};

int StatusOf(const Row& row, ExitConvention convention) {
  return convention == ExitConvention::kWindows ? row.windows_status : row.linux_status;
}

}  // namespace

ExitConvention HostExitConvention() {
  return platform::kNativeWindows ? ExitConvention::kWindows : ExitConvention::kLinux;
}

int ExitStatus(RunOutcome outcome, ExitConvention convention) {
  const Row* found = &kTable[std::size(kTable) - 1];  // every outcome has its row
  for (const Row& row : kTable) {
    if (row.outcome == outcome) found = &row;
  }
  return StatusOf(*found, convention);
}

std::string ExitStatusTable(ExitConvention convention) {
  std::string text;
  for (const Row& row : kTable) {
    const int status = StatusOf(row, convention);
    char line[128];
    std::snprintf(line, sizeof line, "  %4d  %s\n", status, row.meaning);
    text += line;
  }
  return text;
}

}  // namespace vlm
