// UTF-16 conversions of the native windows: the Win32 backend's, plus what controls need.
#include "platform/win32_ui/wide_text.h"

#include "platform/win32/windows_api.h"

namespace vlm::win32 {

// A text, never a path in the \\?\ form (platform::win32::WidePath): windows show it as it is.
std::wstring WideFromUtf8(std::string_view utf8) { return platform::win32::Wide(utf8); }
std::string Utf8FromWide(std::wstring_view wide) { return platform::win32::Utf8(wide); }

std::wstring WideLines(const std::vector<std::string>& lines) {
  std::wstring text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += L"\r\n";
    text += WideFromUtf8(lines[i]);
  }
  return text;
}

std::wstring WideLiteral(std::string_view utf8) {
  std::wstring text;
  for (wchar_t ch : WideFromUtf8(utf8)) {
    if (ch == L'&') text += L'&';
    text += ch;
  }
  return text;
}

}  // namespace vlm::win32
