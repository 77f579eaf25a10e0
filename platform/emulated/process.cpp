// Windows command lines turned into host processes with posix_spawn.
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/emulated/path_map.h"
#include "platform/search_path.h"

namespace vlm::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The arguments after the program, by the backslash and quote rules.
void SplitArguments(const std::string& text, size_t pos, std::vector<std::string>& out) {
  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) return;
    std::string arg;
    bool quoted = false;
    while (pos < text.size() && (quoted || !IsBlank(text[pos]))) {
      size_t slashes = 0;
      while (pos < text.size() && text[pos] == '\\') ++slashes, ++pos;
      if (pos < text.size() && text[pos] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
          ++pos;
        } else if (quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
          arg += '"';
          pos += 2;
        } else {
          quoted = !quoted;
          ++pos;
        }
        continue;
      }
      arg.append(slashes, '\\');
      if (pos < text.size() && (quoted || !IsBlank(text[pos]))) arg += text[pos++];
    }
    out.push_back(arg);
  }
}

// The program token of a command line and where the arguments start.
std::string ProgramToken(const std::string& line, size_t* rest) {
  size_t pos = 0;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos < line.size() && line[pos] == '"') {
    size_t close = line.find('"', pos + 1);
    if (close == std::string::npos) close = line.size();
    *rest = std::min(close + 1, line.size());
    return line.substr(pos + 1, close - pos - 1);
  }
  size_t end = pos;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  *rest = end;
  return line.substr(pos, end - pos);
}

std::string FindProgram(const std::string& name) {
  std::string found = SearchPath(name, ".exe");
  if (found.empty()) found = SearchPath(name, "");
  return found;
}

}  // namespace

std::vector<std::string> CommandLineToArgv(const std::string& command_line) {
  std::vector<std::string> args;
  size_t rest = 0;
  std::string program = ProgramToken(command_line, &rest);
  if (program.empty() && rest >= command_line.size()) return args;
  args.push_back(program);
  SplitArguments(command_line, rest, args);
  return args;
}

bool CreateProcess(const std::string& command_line, const StartupInfo& startup,
                   Process* process) {
  size_t start = 0;
  while (start < command_line.size() && IsBlank(command_line[start])) ++start;
  std::string program, found;
  size_t rest = 0;
  if (start < command_line.size() && command_line[start] == '"') {
    program = ProgramToken(command_line, &rest);
    found = FindProgram(program);
  } else {
    // "C:\Program Files\App\app.exe arg": try "C:\Program", then "C:\Program Files\App\app.exe".
    size_t end = start;
    while (found.empty() && end < command_line.size()) {
      end = command_line.find_first_of(" \t", end + 1);
      if (end == std::string::npos) end = command_line.size();
      program = command_line.substr(start, end - start);
      found = FindProgram(program);
      rest = end;
    }
  }
  if (found.empty()) return Fail(ENOENT);
  std::string host_program = HostPath(found);
  if (host_program.empty()) return false;

  std::vector<std::string> args{program};
  SplitArguments(command_line, rest, args);
  std::vector<std::string> host_args;
  for (const auto& arg : args) host_args.push_back(Cp1251ToUtf8(arg));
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
  pid_t pid = -1;
  int code = posix_spawn(&pid, host_program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) return Fail(code);
  *process = Process(pid);
  return true;
}

bool Process::Wait(uint32_t timeout_ms) {
  if (ended_) return true;
  if (pid_ <= 0) return Fail(EINVAL);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, timeout_ms == kInfinite ? 0 : WNOHANG);
    if (done == pid_) {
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

int RunAndWait(const std::string& command_line, const StartupInfo& startup) {
  Process process;
  if (!CreateProcess(command_line, startup, &process) || !process.Wait()) return -1;
  return static_cast<int>(process.exit_code());
}

}  // namespace vlm::platform
