// Text and error helpers of the Win32 backend.
#include <string>

#include "platform/codepage.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform::win32 {

std::wstring Wide(std::string_view utf8) { return WideFromUtf8(utf8); }

std::wstring WideFromUtf8(std::string_view utf8) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t is a UTF-16 unit");
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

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
  SetLastError(code == ErrorCode::kSuccess ? ErrorCode::kAccessDenied : code);
  return false;
}

}  // namespace vlm::platform::win32
