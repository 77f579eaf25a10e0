// windows.h for this system's Windows code, the one place that includes it. windows.h
// defines its calls as macros that pick the A or W variant; this system's own calls carry
// the same names (CreateFile, DeleteFile, MessageBox, ...) and its shortcut record is
// ShellLink, as the shell's coclass, so every colliding macro is undone here and the
// Windows code names the W functions explicitly.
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
#undef MoveFileEx
#undef RemoveDirectory
#undef SearchPath
#undef SetCurrentDirectory
#undef SetEnvironmentVariable
#undef SetFileAttributes
#undef ShellLink
