// windows.h and the common controls for the Win32 front ends, with the A/W macros that
// collide with the system's own names taken back: platform::MessageBox, CreateProcess,
// GetCurrentDirectory ... stay themselves in every file that includes this one. The front
// ends call the W functions by their full names.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#undef CopyFile
#undef CreateDirectory
#undef CreateFile
#undef CreateProcess
#undef DeleteFile
#undef FindFirstFile
#undef FindNextFile
#undef GetCommandLine
#undef GetCurrentDirectory
#undef GetDiskFreeSpace
#undef GetDiskFreeSpaceEx
#undef GetDriveType
#undef GetEnvironmentVariable
#undef GetFileAttributes
#undef GetShortPathName
#undef GetTempPath
#undef GetVolumeInformation
#undef GetWindowsDirectory
#undef LoadLibrary
#undef MessageBox
#undef MoveFile
#undef MoveFileEx
#undef RemoveDirectory
#undef SearchPath
#undef SetCurrentDirectory
#undef SetEnvironmentVariable
#undef SetFileAttributes

namespace vlm::win32 {

// The module whose resources hold the dialog templates and the pictures: the program.
inline HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

// The dots per inch of the window's monitor. Looked up at run time: systems before Windows 10
// have no per-monitor call, and there the screen's own value holds for every window.
int DpiOf(HWND window);

// Pixels of the window's monitor for `pixels` at 96 dots per inch.
inline int Scaled(HWND window, int pixels) { return MulDiv(pixels, DpiOf(window), 96); }

}  // namespace vlm::win32
