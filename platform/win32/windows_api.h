// The Windows API for the Win32 backend, and the few helpers every file of it shares.
//
// Win32 backend: only platform/win32's .cpp files include this header. windows.h comes
// through windows_h.h, which undoes the A/W macros that collide with this system's own
// names; the backend names the W functions explicitly.
#pragma once

#include "platform/win32/windows_h.h"

#include <string>
#include <string_view>

#include "platform/last_error.h"

namespace vlm::platform::win32 {

// The system's UTF-8 text (names, values, messages) to the UTF-16 of the W calls and back,
// so that nothing depends on the user's ANSI code page.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// A path for the W calls: Wide, and for an absolute path ("C:\..." or "\\server\share\...")
// of kPlainPathLimit characters or more, its full form with the \\?\ prefix
// ("\\?\C:\...", "\\?\UNC\server\share\..."), in which Windows takes paths up to 32767
// characters. The prefixed form is taken as it stands, so the path is made full first
// (GetFullPathNameW: "/" to "\", "." and ".." resolved), as the plain form would be. A
// relative path stays as it is: it only works below MAX_PATH. (SetCurrentDirectoryW stays
// limited to MAX_PATH in any form.) WideFromUtf8 is the same, for host paths.
std::wstring WidePath(std::string_view utf8);
std::wstring WideFromUtf8(std::string_view utf8);

// The longest path the plain form takes everywhere: a directory must leave room for an 8.3
// name below it (MAX_PATH - 12), which CreateDirectoryW enforces.
inline constexpr size_t kPlainPathLimit = MAX_PATH - 12;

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
