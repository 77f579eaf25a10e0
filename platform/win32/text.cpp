// Text and error helpers of the Win32 backend.
#include <string>

#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform::win32 {

std::wstring Wide(std::string_view ansi) {
  std::wstring out;
  out.reserve(ansi.size());
  for (const char c : ansi) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(byte < 0x80 ? static_cast<wchar_t>(byte)
                              : static_cast<wchar_t>(tables::kCp1251[byte - 0x80]));
  }
  return out;
}

std::string Utf8(std::wstring_view wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char16_t>(wide[i]);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Ansi(std::wstring_view wide, bool* lossless) {
  return Utf8ToCp1251(Utf8(wide), lossless);
}

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring out;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    if (cp >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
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
