// The parts of Process that are the same on every host; each backend starts, waits for and
// lets go of a program its own way.
#include "platform/process.h"

#include <utility>

namespace vlm::platform {

Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      ended_(other.ended_),
      exit_code_(other.exit_code_) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, kNoHandle);
    ended_ = other.ended_;
    exit_code_ = other.exit_code_;
  }
  return *this;
}

Process::~Process() { Release(); }

int RunAndWait(const std::string& command_line, const StartupInfo& startup) {
  Process process;
  if (!CreateProcess(command_line, startup, &process) || !process.Wait()) return -1;
  return static_cast<int>(process.exit_code());
}

}  // namespace vlm::platform
