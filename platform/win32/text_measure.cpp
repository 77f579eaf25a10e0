// The room a control's text needs.
#include "platform/win32/text_measure.h"

#include <algorithm>
#include <string>

namespace vlm::platform::win32 {
namespace {

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}


// The text as DrawText lays it out in the control's font: `width` 0 keeps each line whole
// (on one line unless `format` holds lines of its own), else lines break at `width`.
SIZE Measure(HWND control, const std::wstring& text, int width, UINT format) {
  HDC dc = GetDC(control);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  RECT rect{0, 0, width > 0 ? width : 0, 0};
  const UINT lines = width > 0 ? DT_WORDBREAK : (format & DT_EDITCONTROL) ? 0 : DT_SINGLELINE;
  // An empty text still takes a line.
  const std::wstring shown = text.empty() ? std::wstring(L" ") : text;
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &rect,
            DT_CALCRECT | DT_EXPANDTABS | lines | format);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

SIZE StaticNeeds(HWND control, LONG_PTR style, const RECT& client) {
  const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
  switch (style & SS_TYPEMASK) {
    case SS_LEFT:
    case SS_CENTER:
    case SS_RIGHT:
      return Measure(control, TextOf(control), client.right, prefix);
    case SS_LEFTNOWORDWRAP:
    case SS_SIMPLE:
      return Measure(control, TextOf(control), 0, prefix);
    default:
      return SIZE{0, 0};  // pictures, frames, lines, owner-drawn statics
  }
}

SIZE ButtonNeeds(HWND control, LONG_PTR style) {
  const int dpi = DpiOfWindow(control);
  auto px = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
  const std::wstring text = TextOf(control);
  const SIZE line = Measure(control, text, 0, 0);
  switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
      // The frame and the focus rectangle take about four pixels a side.
      return text.empty() ? SIZE{0, 0} : SIZE{line.cx + px(8), line.cy + px(6)};
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
      // The mark (13 pixels at 96 dots per inch), the gap after it, and the focus rectangle
      // around the text.
      return SIZE{px(13) + px(6) + line.cx + px(2), std::max<LONG>(line.cy, px(13))};
    case BS_GROUPBOX:
      // The caption sits in the top line about one character in from the frame's corner.
      return text.empty() ? SIZE{0, 0} : SIZE{line.cx + 2 * px(9), line.cy};
    default:
      return SIZE{0, 0};
  }
}

SIZE EditNeeds(HWND control, LONG_PTR style, const RECT& client) {
  // One line, or lines with a scroll bar, show the whole text by scrolling.
  if (!(style & ES_MULTILINE) || (style & WS_VSCROLL)) return SIZE{0, 0};
  RECT format{};
  SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  const int width = format.right - format.left;
  if (width <= 0) return SIZE{0, 0};
  // Lines that scroll sideways are never broken: each needs its whole width, unless a scroll
  // bar shows the rest.
  const bool unbroken = (style & (ES_AUTOHSCROLL | WS_HSCROLL)) != 0;
  SIZE needs = Measure(control, TextOf(control), unbroken ? 0 : width, DT_NOPREFIX | DT_EDITCONTROL);
  if (style & WS_HSCROLL) needs.cx = width;
  // The formatting rectangle's margins come on top.
  needs.cx += client.right - width;
  needs.cy += client.bottom - (format.bottom - format.top);
  return needs;
}

}  // namespace

int DpiOfWindow(HWND window) {
  using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi) {
    if (const UINT dpi = get_dpi(window)) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

UINT MeasureTextMessage() {
  static const UINT message = RegisterWindowMessageW(L"VlmMeasureText");
  return message;
}

SIZE NeededTextSize(HWND control) {
  if (!control || !IsWindow(control)) return SIZE{0, 0};
  RECT client{};
  GetClientRect(control, &client);
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  const std::wstring cls = ClassOf(control);
  if (_wcsicmp(cls.c_str(), L"Static") == 0) return StaticNeeds(control, style, client);
  if (_wcsicmp(cls.c_str(), L"Button") == 0) return ButtonNeeds(control, style);
  if (_wcsicmp(cls.c_str(), L"Edit") == 0) return EditNeeds(control, style, client);
  return SIZE{0, 0};
}

}  // namespace vlm::platform::win32
