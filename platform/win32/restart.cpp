// The restart of Windows: the shutdown privilege, then ExitWindowsEx. In a test build a hook
// (TestHook::kRestart, test_hooks.h) records the request in a file instead of restarting.
#include "platform/restart.h"

#include <atomic>

#include "platform/files.h"
#include "platform/test_hooks.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

// A reboot request goes either to the hook's file or to Windows, and is remembered in g_requested
// once it has been accepted. RestartRequested and ClearRestartRequest look the hook up again on
// each call, so with a hook the file decides and the flag counts only without one.
std::atomic<bool> g_requested{false};

std::optional<std::string> RestartFile() { return TestHookValue(TestHook::kRestart); }

bool EnableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
    return false;
  }
  win32::Handle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
    return false;
  }
  ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
  // AdjustTokenPrivileges reports success even when the account lacks the privilege; only the last
  // error, ERROR_NOT_ALL_ASSIGNED, tells, so no other call may come between.
  return ::GetLastError() == ERROR_SUCCESS;
}

}  // namespace

bool RebootWindows() {
  if (auto hook = RestartFile()) {
    if (!ReplaceFileAtomically(*hook, "restart\n")) return false;
    g_requested = true;
    return true;
  }
  if (!EnableShutdownPrivilege()) return win32::FailWithLastError();
  if (!::ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION |
                                       SHTDN_REASON_MINOR_INSTALLATION |
                                       SHTDN_REASON_FLAG_PLANNED)) {
    return win32::FailWithLastError();
  }
  g_requested = true;
  return true;
}

bool RestartRequested() {
  if (auto hook = RestartFile()) return FileExists(*hook);
  return g_requested;
}

bool ClearRestartRequest() {
  g_requested = false;
  if (auto hook = RestartFile()) {
    // A file that is already missing counts as cleared.
    return DeleteFile(*hook) || GetLastError() == ErrorCode::kFileNotFound;
  }
  return true;
}

}  // namespace vlm::platform
