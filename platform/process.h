// Starting programs from a Windows command line, never through a shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/native_handle.h"

namespace vlm::platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

struct StartupInfo {
  std::string current_directory;  // "" = this process's
  int show_window = 1;            // SW_SHOWNORMAL
  // The child's Windows environment; this process's when not given.
  std::optional<EnvironmentBlock> environment;
};

// A started program. The object owns the host's hold on it (a process handle on Windows)
// and gives it back when destroyed; the program itself runs on.
class Process {
 public:
  Process() = default;
  explicit Process(NativeHandle handle) : handle_(handle) {}
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // Waits up to `timeout_ms` (kInfinite: for ever); true when the process has ended.
  bool Wait(uint32_t timeout_ms = kInfinite);
  // The exit status once ended: the code it exited with (on Linux 128 + the signal that
  // ended it).
  uint32_t exit_code() const { return exit_code_; }
  bool running() const { return handle_ != kNoHandle && !ended_; }

 private:
  void Release();

  NativeHandle handle_ = kNoHandle;
  bool ended_ = false;
  uint32_t exit_code_ = 0;
};

// Starts the program of `command_line`. A quoted program is taken as quoted; an unquoted
// one with blanks is found by trying longer and longer prefixes, as CreateProcess does.
// Each candidate is looked up by SearchPath with ".exe" as default extension (on the
// emulated machine then as written: host programs carry no extension). False with last
// error kFileNotFound when no program is found, or the system's error when it cannot be
// started.
bool CreateProcess(const std::string& command_line, const StartupInfo& startup,
                   Process* process);

// Starts, waits and returns the exit status; -1 when the program could not be started.
int RunAndWait(const std::string& command_line, const StartupInfo& startup = {});

// The same for a program that runs unseen: what it writes to its standard output and
// standard error is collected into `output` instead of reaching this process's console
// (on Windows its console is hidden and keeps what it writes: `output` stays empty).
int RunAndCapture(const std::string& command_line, const StartupInfo& startup,
                  std::string* output);

}  // namespace vlm::platform
