// A program's own text for the user to read (its usage) where the program has no console: a
// window with the text in a fixed-width font, so that its columns line up as on the console,
// sized to the text (scrolling only on a screen too small for it), with an OK button. A
// message box would set it in a proportional font and wrap it at its own width.
//
// Win32 backend: for platform/win32 only.
#pragma once

#include <string>

namespace vlm::platform::win32 {

// Modal over the window in front of the thread, if any; `error` shows the error icon
// instead of the information icon.
void ShowTextWindow(const std::wstring& text, const std::wstring& title, bool error);

}  // namespace vlm::platform::win32
