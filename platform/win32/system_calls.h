// The Win32 calls through which the backend meets the rules of Windows that Wine does not
// enforce, gathered in one table that a test can replace.
//
// Wine runs the Windows tests here, and it lacks rules every workstation has: no consent
// prompt (CreateProcessW of a program that asks for administrator rights answers
// ERROR_ELEVATION_REQUIRED on Windows), replacing a hidden file with CREATE_ALWAYS and
// normal attributes is refused, CopyFileW onto a hidden file too, paths beyond MAX_PATH
// without the \\?\ form fail, a disconnected network drive hangs a volume probe. A test
// puts a stand-in for the one call that has the rule and checks what the backend does
// with its answer; the backend calls these entries and never the functions themselves.
//
// Win32 backend: only platform/win32 and the Win32 backend's own tests include this header.
#pragma once

#include "platform/win32/windows_h.h"

#include <shellapi.h>

namespace vlm::platform::win32 {

struct SystemCalls {
  decltype(&::CreateProcessW) CreateProcessW;
  decltype(&::ShellExecuteExW) ShellExecuteExW;
  decltype(&::FindFirstFileW) FindFirstFileW;
  decltype(&::FindNextFileW) FindNextFileW;
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::CreateDirectoryW) CreateDirectoryW;
  decltype(&::CopyFileW) CopyFileW;
  decltype(&::GetDriveTypeW) GetDriveTypeW;
  decltype(&::GetVolumeInformationW) GetVolumeInformationW;
  decltype(&::SearchPathW) SearchPathW;
  decltype(&::SetCurrentDirectoryW) SetCurrentDirectoryW;
};

// The table in use. A test may assign entries and must put the real ones back with
// RestoreSystemCalls().
extern SystemCalls g_system;

// For its lifetime, the calling thread gets an error back where the system would ask the user
// with its own box ("There is no disk in the drive"): SEM_FAILCRITICALERRORS on top of the
// thread's error mode, which is put back at the end.
class NoCriticalErrorBoxes {
 public:
  NoCriticalErrorBoxes() { ::SetThreadErrorMode(::GetThreadErrorMode() | SEM_FAILCRITICALERRORS, &previous_); }
  ~NoCriticalErrorBoxes() { ::SetThreadErrorMode(previous_, nullptr); }
  NoCriticalErrorBoxes(const NoCriticalErrorBoxes&) = delete;
  NoCriticalErrorBoxes& operator=(const NoCriticalErrorBoxes&) = delete;

 private:
  DWORD previous_ = 0;
};

// The system's own functions.
const SystemCalls& RealSystemCalls();
inline void RestoreSystemCalls() { g_system = RealSystemCalls(); }

}  // namespace vlm::platform::win32
