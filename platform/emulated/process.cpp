// Windows command lines turned into host processes with posix_spawn.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/emulated/environment_block.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/path_map.h"
#include "platform/host_path.h"
#include "platform/last_error.h"
#include "platform/search_path.h"

namespace vlm::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string FindProgram(const std::string& name) {
  std::string found = SearchPath(name, ".exe");
  if (found.empty()) found = SearchPath(name, "");
  return found;
}

// Starts the program of `command_line`; with `output_fd` >= 0 its standard output and
// standard error go to that descriptor instead of this process's.
bool Spawn(const std::string& command_line, const StartupInfo& startup, int output_fd,
           Process* process) {
  size_t start = 0;
  while (start < command_line.size() && IsBlank(command_line[start])) ++start;
  std::string found;
  if (start < command_line.size() && command_line[start] == '"') {
    size_t rest = 0;
    found = FindProgram(ProgramToken(command_line, &rest));
  } else {
    // "C:\Program Files\App\app.exe arg": try "C:\Program", then "C:\Program Files\App\app.exe".
    size_t end = start;
    while (found.empty() && end < command_line.size()) {
      end = command_line.find_first_of(" \t", end + 1);
      if (end == std::string::npos) end = command_line.size();
      found = FindProgram(command_line.substr(start, end - start));
    }
  }
  if (found.empty()) return Fail(ENOENT);
  std::string host_program = HostPath(found);
  if (host_program.empty()) return false;

  // The program gets its command line split as a Windows program splits it: an unquoted
  // program with blanks in its path arrives in pieces, as on Windows (CreateProcess finds
  // the program by its prefixes; the program's own argument rules know nothing of that).
  std::vector<std::string> args = CommandLineToArgv(command_line);
  std::vector<std::string> host_args;
  for (const auto& arg : args) host_args.push_back(arg);
  std::vector<char*> argv;
  for (auto& arg : host_args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> env =
      HostEnvironmentFor(startup.environment ? *startup.environment : GetEnvironmentStrings());
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string host_dir;
  if (!startup.current_directory.empty()) {
    host_dir = HostPath(startup.current_directory);
    if (host_dir.empty()) {
      posix_spawn_file_actions_destroy(&actions);
      return false;
    }
    posix_spawn_file_actions_addchdir_np(&actions, host_dir.c_str());
  }
  if (output_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
  }
  pid_t pid = -1;
  int code = posix_spawn(&pid, host_program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) return Fail(code);
  *process = Process(pid);
  return true;
}

}  // namespace

bool CreateProcess(const std::string& command_line, const StartupInfo& startup,
                   Process* process) {
  return Spawn(command_line, startup, -1, process);
}

int RunAndCapture(const std::string& command_line, const StartupInfo& startup,
                  std::string* output) {
  output->clear();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    Fail(errno);
    return -1;
  }
  Process process;
  const bool started = Spawn(command_line, startup, ends[1], &process);
  ::close(ends[1]);
  if (started) {
    // Read to the end: the program ends its output by ending (or by closing it), and a
    // full pipe would hold it up if it were read only after the wait.
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
      if (got > 0) {
        output->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
  }
  ::close(ends[0]);
  if (!started || !process.Wait()) return -1;
  return static_cast<int>(process.exit_code());
}

// A child's pid is no handle to give back: a child never waited for stays a zombie until
// this process ends, as it did before the Process object existed.
void Process::Release() { handle_ = kNoHandle; }

bool Process::Wait(uint32_t timeout_ms) {
  if (ended_) return true;
  if (handle_ == kNoHandle) return Fail(EINVAL);
  const auto pid = static_cast<pid_t>(handle_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, timeout_ms == kInfinite ? 0 : WNOHANG);
    if (done == pid) {
      ended_ = true;
      exit_code_ = WIFEXITED(status)     ? static_cast<uint32_t>(WEXITSTATUS(status))
                   : WIFSIGNALED(status) ? 128u + static_cast<uint32_t>(WTERMSIG(status))
                                         : 1u;
      return true;
    }
    if (done < 0 && errno != EINTR) return Fail(errno);
    if (timeout_ms != kInfinite && std::chrono::steady_clock::now() >= deadline) return false;
    if (timeout_ms != kInfinite) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}


}  // namespace vlm::platform
