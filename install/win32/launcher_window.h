// The launcher's window: a dialog with the logo panel and a scrolling column of one button
// per menu entry.
#pragma once

#include <string>
#include <vector>

#include "install/run_list.h"
#include "install/window_layout.h"
#include "platform/win32_ui/win32_api.h"

namespace vlm::launcher {

class TLauncherWindow {
 public:
  TLauncherWindow(TRunList& list, ProgramStarter start);
  TLauncherWindow(const TLauncherWindow&) = delete;
  TLauncherWindow& operator=(const TLauncherWindow&) = delete;

  // Shows the window modally until an exit entry or the close box ends it.
  void Run();

 private:
  static INT_PTR CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static INT_PTR CALLBACK ScrollBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  void FormCreate(HWND window);
  void AddButton(const std::string& text, int index);
  void ButtonClick(int index);
  void PressFocusedButton();
  int TextWidth(const std::string& ansi) const;
  int Px(int pixels) const;  // 96-dpi pixels to the monitor's
  void ScrollTo(int position);
  void ScrollBy(int delta) { ScrollTo(scroll_ + delta); }
  void ShowButton(HWND button);
  void DrawPanel(const DRAWITEMSTRUCT& item);

  TRunList& list_;
  ProgramStarter start_;
  WindowLayout layout_;
  HWND window_ = nullptr;
  HWND scroll_box_ = nullptr;
  HBITMAP logo_ = nullptr;
  std::vector<HWND> buttons_;
  int scroll_ = 0;    // the column's offset, monitor pixels
  int content_ = 0;   // the column's height, monitor pixels
};

}  // namespace vlm::launcher
