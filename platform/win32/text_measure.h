// How much room the text of a control needs in the control's own font. A dialog laid out in
// dialog units grows with its font, but not every text in the same measure: a text that fits
// with one font, scale or language may be cut off with another. Every window of ours answers
// a registered message with this size, so that a test robot in another process (which cannot
// use our fonts) finds a clipped text at any scale instead of a user.
//
// Win32 backend, with the Win32 types in its interface: for platform/win32 and the native
// windows' helpers (platform/win32_ui) only.
#pragma once

#include "platform/win32/windows_h.h"

namespace vlm::platform::win32 {

// The registered message "VlmMeasureText": WPARAM is a control (a child of the window the
// message is sent to, or of one of its child dialogs); the answer is MAKELRESULT(width,
// height), the pixels the control's client area needs to show its whole text, or 0 when the
// control has no text to measure (its text scrolls, or it shows none).
UINT MeasureTextMessage();

// The size of the rule above: by class and style. Static texts and multi-line edit boxes
// without a scroll bar break their lines at the control's width (a word wider than that
// shows in the width); buttons, check boxes, radio buttons and group boxes hold one line
// beside their frame or mark.
SIZE NeededTextSize(HWND control);

// The dots per inch a window is shown at: its own where the system says (per-monitor
// awareness), else the screen's.
int DpiOfWindow(HWND window);

}  // namespace vlm::platform::win32
