// The last error is Windows's own, and its text the system's, in English: the log and the
// boxes that show it are English, whatever the user's language.
#include <string>

#include "platform/win32/windows_api.h"

namespace vlm::platform {

ErrorCode GetLastError() { return static_cast<ErrorCode>(::GetLastError()); }
void SetLastError(ErrorCode code) { ::SetLastError(static_cast<DWORD>(code)); }

std::string SystemErrorText(ErrorCode code) {
  if (code == ErrorCode::kDeviceName) return kDeviceNameText;
  const DWORD saved = ::GetLastError();
  wchar_t* buffer = nullptr;
  // A system without the English texts fails the call (ERROR_RESOURCE_LANG_NOT_FOUND); the
  // number stands in then, never a text in another language.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  ::SetLastError(saved);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) return "Error " + std::to_string(static_cast<uint32_t>(code)) + ".";
  return win32::Utf8(text);
}

}  // namespace vlm::platform
