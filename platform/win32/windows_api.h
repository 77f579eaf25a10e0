// The Windows API for the Win32 backend, and the few helpers every file of it shares.
//
// Win32 backend: only platform/win32's .cpp files include this header. windows.h defines
// its calls as macros that pick the A or W variant; this system's own calls carry the same
// names (CreateFile, DeleteFile, MessageBox, ...), so every colliding macro is undone here and
// the backend names the W functions explicitly.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef CopyFile
#undef CreateDirectory
#undef CreateFile
#undef CreateMutex
#undef CreateProcess
#undef DeleteFile
#undef ExpandEnvironmentStrings
#undef FindFirstFile
#undef FindNextFile
#undef FreeEnvironmentStrings
#undef GetCommandLine
#undef GetCurrentDirectory
#undef GetDiskFreeSpace
#undef GetDiskFreeSpaceEx
#undef GetDriveType
#undef GetEnvironmentStrings
#undef GetEnvironmentVariable
#undef GetFileAttributes
#undef GetModuleFileName
#undef GetShortPathName
#undef GetSystemDirectory
#undef GetTempPath
#undef GetVersionEx
#undef GetVolumeInformation
#undef GetWindowsDirectory
#undef LoadLibrary
#undef MessageBox
#undef MoveFile
#undef RemoveDirectory
#undef SearchPath
#undef SetCurrentDirectory
#undef SetEnvironmentVariable
#undef SetFileAttributes
#undef ShellLink

#include <string>
#include <string_view>

#include "platform/last_error.h"

namespace vlm::platform::win32 {

// Code page 1251 (the system's internal text) to UTF-16 and back, through the tables the
// portable layer converts with, so that nothing depends on the user's ANSI code page.
std::wstring Wide(std::string_view ansi);
std::string Ansi(std::wstring_view wide, bool* lossless = nullptr);
// UTF-8 (host paths, the host's environment) to UTF-16 and back.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The calling thread's Windows error as this layer's error, ERROR_ALREADY_EXISTS given as
// kFileExists, the one number the callers compare against.
ErrorCode LastError();
// Sets the last error from GetLastError() (normalized as above) and returns false.
bool FailWithLastError();

// An owned kernel handle.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { if (h_) ::CloseHandle(h_); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
 private:
  HANDLE h_ = nullptr;
};

}  // namespace vlm::platform::win32
