// windows.h (through windows_h.h, which takes back the A/W macros that collide with the
// system's own names: platform::MessageBox, CreateProcess, GetCurrentDirectory ... stay
// themselves) and the common controls for the Win32 front ends. The front ends call the W
// functions by their full names.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif

#include "platform/win32/windows_h.h"

#include <commctrl.h>
#include <shellapi.h>

namespace vlm::win32 {

// The module whose resources hold the dialog templates and the pictures: the program.
inline HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

// The dots per inch of the window's monitor. Looked up at run time: systems before Windows 10
// have no per-monitor call, and there the screen's own value holds for every window.
int DpiOf(HWND window);

// Pixels of the window's monitor for `pixels` at 96 dots per inch.
inline int Scaled(HWND window, int pixels) { return MulDiv(pixels, DpiOf(window), 96); }

}  // namespace vlm::win32
