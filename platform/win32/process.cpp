// Starting programs with CreateProcessW: the program found the way CreateProcess finds it,
// the command line passed on as written, never through a shell.
//
// A program whose manifest asks for administrator rights (setup, vlmuinst) cannot be
// started by CreateProcessW from a parent that runs without them: with UAC on, Windows
// answers ERROR_ELEVATION_REQUIRED. Only the shell shows the consent prompt, so such a
// start is made again with ShellExecuteExW and the "runas" verb, which gives back the
// process like CreateProcessW does, so that it is waited for the same way.
#include "platform/process.h"

#include <utility>

#include "platform/directories.h"
#include "platform/search_path.h"
#include "platform/win32/owned_windows.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windows_api.h"

// After the platform's headers: the system's headers define SearchPath and its kin as macros.
#include <objbase.h>

namespace vlm::platform {
namespace {

// ERROR_ELEVATION_REQUIRED, which not every edition of the system's headers defines.
constexpr DWORD kElevationRequired = 740;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string FindProgram(const std::string& name) { return SearchPath(name, ".exe"); }

// The environment as CreateProcessW takes it: "NAME=VALUE\0" entries, then one more NUL.
std::wstring EnvironmentBlockOf(const EnvironmentBlock& block) {
  std::wstring out;
  for (const auto& [name, value] : block) {
    out += win32::Wide(name + "=" + value);
    out.push_back(L'\0');
  }
  out.push_back(L'\0');
  return out;
}

// Starts `program` with the consent prompt. The environment block cannot go this way: an
// elevated program gets the environment of the account it runs as. False with the system's
// error, ERROR_CANCELLED when the user refused the consent.
bool StartElevated(const std::wstring& program, const std::wstring& arguments,
                   const std::wstring& directory, int show_window, HANDLE* process) {
  // The shell may hand the start to its extensions, which need COM on this thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = win32::FrontWindowOfThread();  // the prompt belongs to the window in front
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  info.nShow = show_window;
  const bool started = win32::g_system.ShellExecuteExW(&info) && info.hProcess;
  const DWORD error = started ? ERROR_SUCCESS : ::GetLastError();
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (!started) {
    ::SetLastError(error == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : error);
    return win32::FailWithLastError();
  }
  *process = info.hProcess;
  return true;
}

}  // namespace

bool CreateProcess(const std::string& command_line, const StartupInfo& startup,
                   Process* process) {
  size_t start = 0;
  while (start < command_line.size() && IsBlank(command_line[start])) ++start;
  std::string found;
  size_t arguments = command_line.size();  // where the arguments begin
  if (start < command_line.size() && command_line[start] == '"') {
    found = FindProgram(ProgramToken(command_line, &arguments));
  } else {
    // "C:\Program Files\App\app.exe arg": try "C:\Program", then "C:\Program Files\App\app.exe".
    size_t end = start;
    while (found.empty() && end < command_line.size()) {
      end = command_line.find_first_of(" \t", end + 1);
      if (end == std::string::npos) end = command_line.size();
      found = FindProgram(command_line.substr(start, end - start));
      arguments = end;
    }
  }
  if (found.empty()) {
    SetLastError(ErrorCode::kFileNotFound);
    return false;
  }
  const std::wstring application = win32::Wide(found);
  std::wstring line = win32::Wide(command_line);  // CreateProcessW may write into it
  const std::wstring directory = win32::Wide(startup.current_directory);
  std::wstring environment;
  if (startup.environment) environment = EnvironmentBlockOf(*startup.environment);

  STARTUPINFOW info{};
  info.cb = sizeof info;
  info.dwFlags = STARTF_USESHOWWINDOW;
  info.wShowWindow = static_cast<WORD>(startup.show_window);
  PROCESS_INFORMATION started{};
  if (!win32::g_system.CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                                      CREATE_UNICODE_ENVIRONMENT,
                                      startup.environment ? environment.data() : nullptr,
                                      startup.current_directory.empty() ? nullptr : directory.c_str(),
                                      &info, &started)) {
    if (::GetLastError() != kElevationRequired) return win32::FailWithLastError();
    size_t from = arguments;
    while (from < command_line.size() && IsBlank(command_line[from])) ++from;
    HANDLE elevated = nullptr;
    if (!StartElevated(application, win32::Wide(command_line.substr(from)), directory,
                       startup.show_window, &elevated)) {
      return false;
    }
    *process = Process(reinterpret_cast<NativeHandle>(elevated));
    return true;
  }
  ::CloseHandle(started.hThread);
  *process = Process(reinterpret_cast<NativeHandle>(started.hProcess));
  return true;
}

void Process::Release() {
  if (handle_ != kNoHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNoHandle;
}

bool Process::Wait(uint32_t timeout_ms) {
  if (ended_) return true;
  if (handle_ == kNoHandle) {
    SetLastError(ErrorCode(ERROR_INVALID_HANDLE));
    return false;
  }
  const auto handle = reinterpret_cast<HANDLE>(handle_);
  const DWORD waited = ::WaitForSingleObject(handle, timeout_ms);
  if (waited == WAIT_TIMEOUT) return false;
  if (waited != WAIT_OBJECT_0) return win32::FailWithLastError();
  DWORD code = 1;
  ::GetExitCodeProcess(handle, &code);
  ended_ = true;
  exit_code_ = code;
  return true;
}


// A hidden program's console is its own on Windows: what it writes stays there, unseen,
// and never reaches setup's.
int RunAndCapture(const std::string& command_line, const StartupInfo& startup,
                  std::string* output) {
  output->clear();
  return RunAndWait(command_line, startup);
}

}  // namespace vlm::platform
