// Starting programs of the machine from a Windows command line, never through a shell.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace vlm::platform {

// Splits a command line by the Windows argument rules: blanks separate outside quotes;
// 2n backslashes before a quote give n and the quote toggles quoting, 2n+1 give n and a
// literal quote; "" inside quotes is a literal quote; other backslashes are literal. The
// first argument, the program, ends at the next blank or the closing quote, with no
// backslash rules.
std::vector<std::string> CommandLineToArgv(const std::string& command_line);

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

struct StartupInfo {
  std::string current_directory;  // "" = this process's
  int show_window = 1;            // SW_SHOWNORMAL; the host has no windows to show
  // The child's Windows environment; this process's when not given.
  std::optional<EnvironmentBlock> environment;
};

class Process {
 public:
  Process() = default;
  explicit Process(pid_t pid) : pid_(pid) {}

  // Waits up to `timeout_ms` (kInfinite: for ever); true when the process has ended.
  bool Wait(uint32_t timeout_ms = kInfinite);
  // The exit status once ended: the code it exited with, or 128 + the signal that ended it.
  uint32_t exit_code() const { return exit_code_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !ended_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  uint32_t exit_code_ = 0;
};

// Starts the program of `command_line`. A quoted program is taken as quoted; an unquoted
// one with blanks is found by trying longer and longer prefixes, as CreateProcess does.
// Each candidate is looked up by SearchPath with ".exe" as default extension, then as
// written (host programs carry no extension). False with last error ENOENT when no
// program is found, or the host's error when it cannot be started.
bool CreateProcess(const std::string& command_line, const StartupInfo& startup,
                   Process* process);

// Starts, waits and returns the exit status; -1 when the program could not be started.
int RunAndWait(const std::string& command_line, const StartupInfo& startup = {});

}  // namespace vlm::platform
