// A small robot for the native windows of another process: it finds them by class and
// control id, clicks their buttons through their own message queue, answers message boxes,
// and photographs windows from the screen. Every wait has a deadline.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32_ui/win32_api.h"

namespace vlm::uitest {

// A failed step: the driver prints it, ends the program under test and exits with 1.
[[noreturn]] void Fail(const std::string& what);
void Note(const std::string& what);

class Driver {
 public:
  // Starts `command_line` in `directory`; `screenshots` is where pictures go ("" none).
  Driver(const std::wstring& command_line, const std::wstring& directory,
         const std::wstring& screenshots);
  ~Driver();

  // The visible top-level window of class `cls` of the program; waits up to `seconds`.
  HWND WaitWindow(const wchar_t* cls, double seconds = 30);
  // The control `id` anywhere inside `window` (pages are child dialogs).
  HWND Control(HWND window, int id) const;
  // Waits until the control is visible (its page is the shown one).
  HWND WaitControl(HWND window, int id, double seconds = 30);
  std::wstring Text(HWND control) const;
  // A click on a button, handled by the program's own loop as the mouse's would be.
  void Click(HWND button);
  // A key sent to the control that has the program's keyboard focus.
  void Key(UINT virtual_key);
  // A key sent to `control` itself.
  void KeyTo(HWND control, UINT virtual_key);
  // Replaces an edit box's text as typing would (its change notification included).
  void Type(HWND edit, const std::wstring& text);

  // The next message box of the program: its text; `answer` is the button pressed (IDOK,
  // IDYES, ...). Waits up to `seconds`.
  std::wstring AnswerBox(int answer, double seconds = 30, const std::wstring& picture = L"");
  // A message box, if one is up now; nullptr otherwise.
  HWND FindBox() const;

  // The image index of a tree view item of the program (its tick). Tree view messages carry
  // pointers that are not carried across processes, so the item record lives in the
  // program's memory for the call.
  int TreeItemImage(HWND tree, HTREEITEM item) const;

  // Writes the window as it is on the screen to SCREENSHOTS\NAME.bmp.
  void Screenshot(HWND window, const std::wstring& name);

  // Waits for the program to end and returns its exit status.
  DWORD WaitExit(double seconds = 60);
  // Ends the program if it still runs.
  void Kill();
  // Lets the program run its loop for a moment.
  void Settle(int milliseconds = 300);

 private:
  std::vector<HWND> TopWindows() const;

  PROCESS_INFORMATION process_{};
  std::wstring screenshots_;
};

// Polls `ready` until it holds or `seconds` pass; false on timeout.
bool WaitFor(const std::function<bool()>& ready, double seconds);

std::string Narrow(const std::wstring& text);

}  // namespace vlm::uitest
