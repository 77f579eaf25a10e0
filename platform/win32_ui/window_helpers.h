// Small pieces every Win32 window of setup uses: texts into controls without flicker, access
// keys, fonts in pixels, pictures from the resources or a file.
#pragma once

#include <functional>
#include <string>

#include "platform/win32_ui/win32_api.h"

namespace vlm::win32 {

// Runs an event handler; what it throws goes to the background's exception handler. Every
// window procedure calls the logic through one: no exception may cross the system's frames.
using Guard = std::function<void(const std::function<void()>&)>;

std::wstring WindowTextOf(HWND window);
// Sets the text only when it differs, so that a refresh after every handler keeps the caret
// and the scroll position of an edit box and does not flicker.
void SetText(HWND window, const std::wstring& text);
void SetVisible(HWND window, bool visible);
// Whether the window itself is meant to show (its WS_VISIBLE style), whatever its parent's.
bool HasVisibleStyle(HWND window);

// Gives `text` an access key: the first letter or digit whose key is not in
// `used` yet is underlined and added to it; a literal "&" is doubled.
std::wstring WithAccessKey(const std::string& text, std::wstring& used);

// A font like the window's, `pixels` high at 96 dots per inch.
HFONT MakeFont(HWND window, int pixels, bool bold = false, bool italic = false,
               const wchar_t* face = nullptr, BYTE charset = DEFAULT_CHARSET);

// A bitmap resource of the program (LEFTLOGO, BACKGROUND), or the host file `file` (UTF-8)
// when it is given and readable; nullptr when neither loads.
HBITMAP LoadPicture(const char* resource, const std::string& file);

// Draws `picture` from `source` (its part) stretched into `target`.
void DrawPicture(HDC dc, HBITMAP picture, const RECT& source, const RECT& target);
SIZE PictureSize(HBITMAP picture);

// The suite's icon (resource kSuiteIconId of the program, artwork/velmora.ico) at `size`
// pixels, shared; the system's program icon when the program has none.
inline constexpr int kSuiteIconId = 1;
HICON SuiteIcon(int size);
// Gives a top-level window the suite's icon for its caption, the task bar and Alt+Tab.
void SetSuiteIcon(HWND window);

// Registers a window class of the program once, with the suite's icon.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, int extra_bytes, UINT style);
// Registers a dialog class (the templates name theirs) once. Its windows answer the
// text-measuring message (platform/win32/text_measure.h) for each of their controls.
void RegisterDialogClass(const wchar_t* name);

// Moves a top-level window to the middle of the screen's work area.
void CentreOnScreen(HWND window);

}  // namespace vlm::win32
