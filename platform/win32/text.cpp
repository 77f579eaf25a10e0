// Text and error helpers of the Win32 backend.
#include <string>

#include "platform/codepage.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform::win32 {

// Converts between UTF-8 and the UTF-16 of Windows calls, and maps the thread's last Win32 error
// to an ErrorCode. Paths take the same conversion, then gain a long-path prefix if long and
// absolute. The error helpers must run before another system call overwrites the code.
std::wstring Wide(std::string_view utf8) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t is a UTF-16 unit");
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

namespace {

bool IsSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

// "C:name" does not count: it depends on the drive's current directory.
bool IsAbsolute(const std::wstring& path) {
  const bool drive = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') ||
                                          (path[0] >= L'a' && path[0] <= L'z')) &&
                     path[1] == L':' && IsSlash(path[2]);
  const bool unc = path.size() >= 3 && IsSlash(path[0]) && IsSlash(path[1]) && !IsSlash(path[2]);
  return drive || unc;
}

}  // namespace

std::wstring WidePath(std::string_view utf8) {
  std::wstring path = Wide(utf8);
  if (path.size() < kPlainPathLimit || !IsAbsolute(path)) return path;
  // "\\?\..." and "\\.\..." say themselves how they are meant.
  if (path[2] == L'?' || path[2] == L'.') return path;
  // The prefix turns off Windows' own path parsing, so "/", "." and ".." must be resolved first.
  std::wstring full(path.size() + 1, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()),
                                            full.data(), nullptr);
    if (length == 0) return path;
    // On success the length excludes the terminator; otherwise it is the size needed including it,
    // and the loop retries.
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  // "\\srv\share\a" becomes "\\?\UNC\srv\share\a"; "C:\a" becomes "\\?\C:\a".
  if (IsSlash(full[0]) && IsSlash(full[1])) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring WideFromUtf8(std::string_view utf8) { return WidePath(utf8); }

std::string Utf8(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

ErrorCode LastError() {
  const DWORD code = ::GetLastError();
  if (code == ERROR_ALREADY_EXISTS) return ErrorCode::kFileExists;
  return static_cast<ErrorCode>(code);
}

bool FailWithLastError() {
  const ErrorCode code = LastError();
  // A failure never reports success as its error.
  SetLastError(code == ErrorCode::kSuccess ? ErrorCode::kAccessDenied : code);
  return false;
}

}  // namespace vlm::platform::win32
