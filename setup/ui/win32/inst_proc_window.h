// The progress window: a modeless dialog with the worker's text, a progress bar and Cancel.
#pragma once

#include "platform/win32_ui/window_helpers.h"

namespace vlm {
class TfmInstProc;
}

namespace vlm::win32 {

class TInstProcWindow {
 public:
  // Made hidden; Refresh shows it when the logic says so.
  TInstProcWindow(TfmInstProc& progress, Guard guard);
  ~TInstProcWindow();
  TInstProcWindow(const TInstProcWindow&) = delete;
  TInstProcWindow& operator=(const TInstProcWindow&) = delete;

  HWND Handle() const { return window_; }
  void Refresh();
  void StopTimer();

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  TfmInstProc& progress_;
  Guard guard_;
  HWND window_ = nullptr;
  bool timer_running_ = false;
};

}  // namespace vlm::win32
