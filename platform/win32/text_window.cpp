// A program's own text (its usage) in a window laid out for reading.
#include "platform/win32/text_window.h"

#include <algorithm>
#include <vector>

#include "platform/win32/owned_windows.h"
#include "platform/win32/text_measure.h"

namespace vlm::platform::win32 {
namespace {

constexpr int kTextId = 100;
constexpr int kIconId = 101;

// The template of an empty dialog: the window sizes and fills itself from its text. A
// DLGTEMPLATE is followed by three empty arrays (menu, class, title) and must be DWORD-aligned.
struct EmptyDialog {
  DLGTEMPLATE header;
  WORD menu = 0, window_class = 0, title = 0;
};

struct TextWindowState {
  std::wstring text;
  std::wstring title;
  bool error;
  HFONT text_font = nullptr;
  HFONT button_font = nullptr;
};

// The text's lines with CR LF between them, as an edit control breaks them.
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  for (wchar_t ch : text) {
    if (ch == L'\n' && (out.empty() || out.back() != L'\r')) out += L'\r';
    out += ch;
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, L"\r\n") == 0) out.resize(out.size() - 2);
  return out;
}

SIZE TextBlock(HWND window, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  RECT rect{};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_EDITCONTROL);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return SIZE{rect.right, rect.bottom};
}

void LayOut(HWND window, TextWindowState& state) {
  const int dpi = DpiOfWindow(window);
  auto px = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
  // The switches line up in columns: a fixed-width font, as on the console. The button takes
  // the font of the system's boxes.
  state.text_font = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
  // The system gives the message font at the screen's scale already.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  state.button_font = CreateFontIndirectW(&metrics.lfMessageFont);

  const std::wstring text = WithCrLf(state.text);
  const SIZE block = TextBlock(window, state.text_font, text);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int margin = px(11), icon = GetSystemMetrics(SM_CXICON);
  // OK as a box's buttons are (75 by 23 at 96 dots per inch), or larger for a larger font.
  const SIZE ok_text = TextBlock(window, state.button_font, L"OK");
  const int button_width = std::max<int>(px(75), ok_text.cx + px(16));
  const int button_height = std::max<int>(px(23), ok_text.cy + px(10));
  // The text box as large as its text (its frame and margins added), within the screen;
  // scroll bars only when the screen is too small.
  const int frame = 2 * GetSystemMetrics(SM_CXEDGE) + px(12);
  const int max_width = (work.right - work.left) * 9 / 10 - icon - 3 * margin;
  const int max_height = (work.bottom - work.top) * 8 / 10 - button_height - 3 * margin;
  const bool wide = block.cx + frame > max_width, tall = block.cy + frame > max_height;
  const int box_width = std::min<int>(block.cx + frame + (tall ? GetSystemMetrics(SM_CXVSCROLL) : 0), max_width);
  const int box_height = std::min<int>(block.cy + frame + (wide ? GetSystemMetrics(SM_CYHSCROLL) : 0), max_height);

  const int text_left = margin + icon + margin;
  HWND symbol = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, margin,
                                margin, icon, icon, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIconId)), nullptr, nullptr);
  SendMessageW(symbol, STM_SETICON,
               reinterpret_cast<WPARAM>(LoadIconW(nullptr, state.error ? IDI_ERROR : IDI_INFORMATION)), 0);
  const DWORD scroll = (wide ? WS_HSCROLL : 0) | (tall ? WS_VSCROLL : 0);
  HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", text.c_str(),
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY |
                                 ES_AUTOHSCROLL | ES_AUTOVSCROLL | scroll,
                             text_left, margin, box_width, box_height, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), nullptr, nullptr);
  SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(state.text_font), FALSE);
  SendMessageW(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(px(3), px(3)));
  const int client_width = text_left + box_width + margin;
  const int button_top = margin + box_height + margin;
  HWND ok = CreateWindowExW(0, L"BUTTON", L"OK",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                            client_width - margin - button_width, button_top, button_width,
                            button_height, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)),
                            nullptr, nullptr);
  SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(state.button_font), FALSE);

  RECT outer{0, 0, client_width, button_top + button_height + margin};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowTextW(window, state.title.c_str());
  SendMessageW(window, DM_SETDEFID, IDOK, 0);
  SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
}

INT_PTR CALLBACK TextWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    LayOut(window, *reinterpret_cast<TextWindowState*>(lparam));
    return FALSE;  // the focus is on OK
  }
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(window, LOWORD(wparam));
    return TRUE;
  }
  if (message == WM_CTLCOLORSTATIC && GetDlgCtrlID(reinterpret_cast<HWND>(lparam)) == kTextId) {
    // Read-only, but black on white: a text to read, not a disabled one.
    SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
    SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
  }
  if (message == MeasureTextMessage()) {
    const SIZE needs = NeededTextSize(reinterpret_cast<HWND>(wparam));
    SetWindowLongPtrW(window, DWLP_MSGRESULT, MAKELRESULT(needs.cx, needs.cy));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void ShowTextWindow(const std::wstring& text, const std::wstring& title, bool error) {
  TextWindowState state{text, title, error};
  EmptyDialog dialog{};
  dialog.header.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  dialog.header.cx = 100;
  dialog.header.cy = 50;
  HWND owner = FrontWindowOfThread();
  {
    TaskModal modal(owner);
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &dialog.header, owner, &TextWindowProc,
                            reinterpret_cast<LPARAM>(&state));
  }
  if (state.text_font) DeleteObject(state.text_font);
  if (state.button_font) DeleteObject(state.button_font);
}

}  // namespace vlm::platform::win32
