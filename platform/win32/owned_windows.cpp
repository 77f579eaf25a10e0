// The window in front of the thread, task-modal boxes and dialogs owned by it.
#include "platform/win32/owned_windows.h"

#include <algorithm>

namespace vlm::platform::win32 {
namespace {

bool IsFrontCandidate(HWND window) {
  DWORD process = 0;
  if (GetWindowThreadProcessId(window, &process) != GetCurrentThreadId()) return false;
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return false;
  return (GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

// The enumeration callbacks are stdcall on 32-bit Windows, which a lambda cannot be.
BOOL CALLBACK CollectEnabled(HWND window, LPARAM data) {
  auto& windows = *reinterpret_cast<std::vector<HWND>*>(data);
  if (IsWindowEnabled(window)) windows.push_back(window);
  return TRUE;
}

}  // namespace

HWND FrontWindowOfThread() {
  // Top-level windows from the top of the z-order down: the first of this thread that can
  // take input is the one the user looks at.
  for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
    if (IsFrontCandidate(window)) return window;
  }
  return nullptr;
}

TaskModal::TaskModal(HWND owner) : owner_(owner) {
  std::vector<HWND> enabled;
  EnumThreadWindows(GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&enabled));
  for (HWND window : enabled) {
    if (window == owner_) continue;
    EnableWindow(window, FALSE);
    disabled_.push_back(window);
  }
}

TaskModal::~TaskModal() {
  // Last disabled, first enabled: a window never comes back under one still disabled.
  for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it) {
    if (IsWindow(*it)) EnableWindow(*it, TRUE);
  }
  // The box is gone: its owner, not another program, is the one in front.
  if (owner_ && IsWindow(owner_) && IsWindowVisible(owner_) && IsWindowEnabled(owner_)) {
    SetForegroundWindow(owner_);
  }
}

int ShowOwnedMessageBox(HWND owner, const std::wstring& text, const std::wstring& title,
                        UINT flags) {
  TaskModal modal(owner);
  // With an owner the box is modal to it (the dialog manager disables it; MB_TASKMODAL would
  // mean nothing more there), the rest of the thread is disabled above; a system-modal box
  // stays system-modal.
  const UINT style = (owner ? flags & ~UINT{MB_TASKMODAL} : flags) | MB_SETFOREGROUND;
  return MessageBoxW(owner, text.c_str(), title.c_str(), style);
}

}  // namespace vlm::platform::win32
