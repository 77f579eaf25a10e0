// UTF-16 conversions of the Win32 front ends.
#include "platform/win32_ui/wide_text.h"

#include "platform/codepage.h"

namespace vlm::win32 {

static_assert(sizeof(wchar_t) == 2, "the W functions take UTF-16 text");

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = platform::DecodeUtf8(utf8, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
  }
  return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char16_t>(wide[i]);
    const bool high = cp >= 0xD800 && cp < 0xDC00;
    if (high && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A lone surrogate is no character.
    if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
    platform::AppendUtf8(out, cp);
  }
  return out;
}

std::wstring WideFromAnsi(std::string_view ansi) {
  return WideFromUtf8(platform::Cp1251ToUtf8(ansi));
}

std::string AnsiFromWide(std::wstring_view wide) {
  return platform::Utf8ToCp1251(Utf8FromWide(wide));
}

std::wstring WideLines(const std::vector<std::string>& lines) {
  std::wstring text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += L"\r\n";
    text += WideFromAnsi(lines[i]);
  }
  return text;
}

std::wstring WideLiteral(std::string_view ansi) {
  std::wstring text;
  for (wchar_t ch : WideFromAnsi(ansi)) {
    if (ch == L'&') text += L'&';
    text += ch;
  }
  return text;
}

}  // namespace vlm::win32
