// A small robot for the native windows of another process: it finds them by class and
// control id, clicks their buttons through their own message queue, types keys and access
// keys, answers message boxes, asks each control how much room its text needs, and
// photographs windows from the screen. Every wait has a deadline.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32_ui/win32_api.h"

namespace vlm::uitest {

// A failed step: the driver prints it, ends the program under test and exits with 1.
[[noreturn]] void Fail(const std::string& what);
void Note(const std::string& what);
// Fails with `what` unless `holds`; notes it as passed otherwise.
void Expect(bool holds, const std::string& what);

// How a program is started.
struct Launch {
  std::wstring command_line;
  std::wstring directory;
  // Variables added to the robot's own environment for the program (NAME, VALUE).
  std::vector<std::pair<std::wstring, std::wstring>> environment;
  // The standard handles: none at all (a program started from Explorer), or the output
  // into this file (a program run from a script).
  bool no_standard_handles = false;
  std::wstring output_file;
};

class Driver {
 public:
  // Starts the program; `screenshots` is where pictures go ("" none).
  Driver(const Launch& launch, const std::wstring& screenshots);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // The visible top-level window of class `cls` of the program; waits up to `seconds`.
  HWND WaitWindow(const wchar_t* cls, double seconds = 30);
  // The control `id` anywhere inside `window` (pages are child dialogs).
  HWND Control(HWND window, int id) const;
  // Waits until the control is visible (its page is the shown one).
  HWND WaitControl(HWND window, int id, double seconds = 30);
  std::wstring Text(HWND control) const;
  // A click on a button, handled by the program's own loop as the mouse's would be.
  void Click(HWND button);
  // A real click of the mouse's left button at `point` of `window`'s client area.
  void MouseClick(HWND window, POINT point);
  // The control that has the program's keyboard focus (nullptr: none).
  HWND Focus() const;
  // A key sent to the control that has the program's keyboard focus.
  void Key(UINT virtual_key);
  // A key sent to `control` itself.
  void KeyTo(HWND control, UINT virtual_key);
  // Alt with `letter`, as the dialog manager receives it.
  void AltKey(wchar_t letter);
  // Alt+F4 on the focused control.
  void AltF4();
  // The window's close box (the system command it sends).
  void CloseBox(HWND window);
  // Replaces an edit box's text as typing would (its change notification included).
  void Type(HWND edit, const std::wstring& text);

  // A message box of the program, if one is up now; nullptr otherwise.
  HWND FindBox() const;
  // Waits up to `seconds` for a message box.
  HWND WaitBox(double seconds = 30);
  // The next message box of the program: its text; `answer` is the button pressed (IDOK,
  // IDYES, ...). Waits up to `seconds`.
  std::wstring AnswerBox(int answer, double seconds = 30, const std::wstring& picture = L"");
  // Presses `answer` on `box` and waits for it to go.
  void Answer(HWND box, int answer);
  static std::wstring BoxText(HWND box);

  // The image index of a tree view item of the program (its tick), its text, and its
  // rectangle in the tree's client area (the text's part only with `text_only`). Tree view
  // messages carry pointers that are not carried across processes, so the records live in
  // the program's memory for the call.
  int TreeItemImage(HWND tree, HTREEITEM item) const;
  std::wstring TreeItemText(HWND tree, HTREEITEM item) const;
  RECT TreeItemRect(HWND tree, HTREEITEM item, bool text_only) const;

  // The room the control's text needs, as its window answers (platform/win32/text_measure.h);
  // {0, 0} for a control without a text to measure.
  SIZE Measure(HWND control) const;

  // Writes the window as it is on the screen to SCREENSHOTS\NAME.bmp; the second form, the
  // part of the screen that holds both windows.
  void Screenshot(HWND window, const std::wstring& name);
  void Screenshot(HWND window, HWND other, const std::wstring& name);

  // Waits for the program to end and returns its exit status.
  DWORD WaitExit(double seconds = 60);
  bool Running() const;
  // Ends the program if it still runs.
  void Kill();
  // Lets the program run its loop for a moment.
  void Settle(int milliseconds = 300);
  DWORD ThreadId() const { return process_.dwThreadId; }

 private:
  std::vector<HWND> TopWindows() const;
  void ScreenshotOf(RECT rect, const std::wstring& name);
  template <typename Record>
  bool RemoteCall(HWND window, UINT message, WPARAM wparam, Record& record, size_t extra = 0,
                  void* extra_out = nullptr) const;

  PROCESS_INFORMATION process_{};
  std::wstring screenshots_;
};

// Polls `ready` until it holds or `seconds` pass; false on timeout.
bool WaitFor(const std::function<bool()>& ready, double seconds);

std::string Narrow(const std::wstring& text);
// A control's text without the access-key marks, and its access key ("" none), upper case.
std::wstring Plain(const std::wstring& text);
wchar_t AccessKey(const std::wstring& text);
// "class id 'text'" of a control, for messages.
std::string Describe(HWND control);

}  // namespace vlm::uitest
