// Boxes and dialogs as a Windows user expects them: owned by the window in front of the run,
// keeping every other window of the run from input while they are open, and handing the
// front back to their owner when they close. Without an owner a box opens below a topmost
// window (the progress window) and gives the foreground to another program when it closes.
//
// Win32 backend, with the Win32 types in its interface: for platform/win32 and the native
// windows' helpers (platform/win32_ui) only.
#pragma once

#include "platform/win32/windows_h.h"

#include <string>
#include <vector>

namespace vlm::platform::win32 {

// The window in front of the calling thread: its topmost (in the z-order) visible, enabled
// top-level window with a caption; nullptr when it has none. Tool tips, open drop-down
// lists and menus have no caption and never count.
HWND FrontWindowOfThread();

// While it lives, every enabled top-level window of the calling thread but `owner` is
// disabled (the dialog manager disables the owner itself): what MB_TASKMODAL does for a box
// without an owner. At its end the windows it disabled are enabled again and the owner, when
// it is shown, comes to the front.
class TaskModal {
 public:
  explicit TaskModal(HWND owner);
  ~TaskModal();
  TaskModal(const TaskModal&) = delete;
  TaskModal& operator=(const TaskModal&) = delete;

 private:
  HWND owner_;
  std::vector<HWND> disabled_;
};

// The system's message box over `owner` (nullptr: the thread has no window), task-modal as
// above, in the foreground. `flags` are MessageBox's; returns the button's code.
int ShowOwnedMessageBox(HWND owner, const std::wstring& text, const std::wstring& title,
                        UINT flags);

}  // namespace vlm::platform::win32
