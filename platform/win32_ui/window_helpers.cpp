// Helpers of the Win32 windows.
#include "platform/win32_ui/window_helpers.h"

#include <vector>

#include "platform/win32/text_measure.h"
#include "platform/win32_ui/wide_text.h"

namespace vlm::win32 {

// Puts texts, fonts, bitmaps and icons into native windows and registers their classes; the one
// thing kept between calls is a looked-up function pointer. Sizes meant for 96 dots per inch pass
// through DpiOf, by way of Scaled, so MakeFont follows the window's monitor. RegisterDialogClass
// builds on RegisterWindowClass, which takes its icons from SuiteIcon, and a class has to be
// registered before a window of it is created. The handles from MakeFont and LoadPicture are the
// caller's to delete, while icons stay with the system.
int DpiOf(HWND window) {
  using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (window && get_dpi) {
    if (const UINT dpi = get_dpi(window)) return static_cast<int>(dpi);
  }
  // Reached for a null window, a missing call or a zero answer from it.
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

std::wstring WindowTextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // The reported length can exceed what is copied, and the buffer holds a terminator too, so the
  // text is cut to the count really copied.
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

void SetText(HWND window, const std::wstring& text) {
  if (window && WindowTextOf(window) != text) SetWindowTextW(window, text.c_str());
}

bool HasVisibleStyle(HWND window) {
  return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

void SetVisible(HWND window, bool visible) {
  // The style, not IsWindowVisible: a control of a window not shown yet counts as hidden
  // there, and would then appear with its window.
  if (window && HasVisibleStyle(window) != visible) {
    // SW_SHOWNA shows the control without activating it.
    ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
  }
}

// With "Back" and `used` holding "B", the B is passed over and the result is "B&ack", `used`
// becoming "BA". When every key is taken the text stays unmarked. Controls of one window must
// share `used`, or their keys can clash.
std::wstring WithAccessKey(const std::string& text, std::wstring& used) {
  const std::wstring wide = WideFromUtf8(text);
  std::wstring out;
  bool marked = false;
  for (wchar_t ch : wide) {
    if (ch == L'&') {
      out += L"&&";
      continue;
    }
    if (!marked && IsCharAlphaNumericW(ch)) {
      // CharUpperW takes a single character in place of a pointer when the high bits are zero, and
      // returns it the same way.
      const wchar_t key = static_cast<wchar_t>(reinterpret_cast<uintptr_t>(
          CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(ch)))));
      if (used.find(key) == std::wstring::npos) {
        used += key;
        out += L'&';
        marked = true;
      }
    }
    out += ch;
  }
  return out;
}

HFONT MakeFont(HWND window, int pixels, bool bold, bool italic, const wchar_t* face,
               BYTE charset) {
  LOGFONTW font{};
  if (HFONT base = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0))) {
    GetObjectW(base, sizeof font, &font);
  }
  // A negative height asks for the character height without internal leading: 16 pixels at 144
  // dots per inch give -24. The width is zeroed so that the base font's width does not distort the
  // new size.
  font.lfHeight = -Scaled(window, pixels);
  font.lfWidth = 0;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = italic ? TRUE : FALSE;
  if (face) {
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    font.lfCharSet = charset;
  }
  return CreateFontIndirectW(&font);
}

HBITMAP LoadPicture(const char* resource, const std::string& file) {
  if (!file.empty()) {
    // An unreadable file leaves the built-in picture.
    if (HANDLE loaded = LoadImageW(nullptr, WideFromUtf8(file).c_str(), IMAGE_BITMAP, 0, 0,
                                   LR_LOADFROMFILE | LR_CREATEDIBSECTION)) {
      return static_cast<HBITMAP>(loaded);
    }
  }
  return static_cast<HBITMAP>(LoadImageW(ProgramInstance(), WideFromUtf8(resource).c_str(),
                                         IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

SIZE PictureSize(HBITMAP picture) {
  BITMAP info{};
  if (!picture || !GetObjectW(picture, sizeof info, &info)) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

void DrawPicture(HDC dc, HBITMAP picture, const RECT& source, const RECT& target) {
  if (!picture) return;
  HDC memory = CreateCompatibleDC(dc);
  // The old bitmap is selected back before the context is deleted, which leaves `picture` free for
  // its owner to use or delete.
  HGDIOBJ old = SelectObject(memory, picture);
  SetStretchBltMode(dc, HALFTONE);
  // Setting HALFTONE requires the brush origin to be set again afterwards, or brushes can be
  // misaligned.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, target.left, target.top, target.right - target.left,
             target.bottom - target.top, memory, source.left, source.top,
             source.right - source.left, source.bottom - source.top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

HICON SuiteIcon(int size) {
  // Shared: the system keeps one copy per size, and class icons live as long as the program.
  if (HANDLE icon = LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(kSuiteIconId), IMAGE_ICON,
                               size, size, LR_SHARED)) {
    return static_cast<HICON>(icon);
  }
  return LoadIconW(nullptr, IDI_APPLICATION);
}

void SetSuiteIcon(HWND window) {
  SendMessageW(window, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(SuiteIcon(GetSystemMetrics(SM_CXICON))));
  SendMessageW(window, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(SuiteIcon(GetSystemMetrics(SM_CXSMICON))));
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, int extra_bytes, UINT style) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // A second call under the same name changes nothing: the first procedure, style and extra bytes
  // stay.
  if (GetClassInfoExW(ProgramInstance(), name, &existing)) return;
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = style;
  cls.lpfnWndProc = procedure;
  cls.cbWndExtra = extra_bytes;
  cls.hInstance = ProgramInstance();
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hIcon = SuiteIcon(GetSystemMetrics(SM_CXICON));
  cls.hIconSm = SuiteIcon(GetSystemMetrics(SM_CXSMICON));
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = name;
  RegisterClassExW(&cls);
}

namespace {

// The window procedure of our dialog classes: the dialog manager's, plus the answer to the
// text-measuring question for every control of the dialog (the dialog procedure answers it
// itself for what it draws on its own).
LRESULT CALLBACK DialogClassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == platform::win32::MeasureTextMessage()) {
    // A nonzero answer from the dialog procedure wins over the general measurement.
    if (const LRESULT own = DefDlgProcW(window, message, wparam, lparam)) return own;
    const auto control = reinterpret_cast<HWND>(wparam);
    if (!control || !IsChild(window, control)) return 0;
    const SIZE needs = platform::win32::NeededTextSize(control);
    // Width goes in the low word and height in the high one, 16 bits each: 120 by 16 gives
    // 1048696.
    return MAKELRESULT(needs.cx, needs.cy);
  }
  return DefDlgProcW(window, message, wparam, lparam);
}

}  // namespace

void RegisterDialogClass(const wchar_t* name) {
  // The dialog manager keeps its own data in these DLGWINDOWEXTRA bytes, which DefDlgProcW relies
  // on.
  RegisterWindowClass(name, DialogClassProc, DLGWINDOWEXTRA, 0);
}

void CentreOnScreen(HWND window) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // A 600 pixel wide window in a work area from 0 to 1920 lands at 660. SWP_NOSIZE makes the two
  // zero sizes ignored.
  SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vlm::win32
