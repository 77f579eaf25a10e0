// The background window: a disabled, maximised backdrop that shows the picture and the
// system's name while the run lasts. It takes no input; its timer starts the wizard.
#pragma once

#include <functional>
#include <string>

#include "platform/win32_ui/win32_api.h"

namespace vlm {
class TfmBackGrnd;
}

namespace vlm::win32 {

class TBackGrndWindow {
 public:
  // `on_start` runs on the first tick of the start timer, once the message loop runs.
  TBackGrndWindow(TfmBackGrnd& background, std::function<void()> on_start);
  ~TBackGrndWindow();
  TBackGrndWindow(const TBackGrndWindow&) = delete;
  TBackGrndWindow& operator=(const TBackGrndWindow&) = delete;

  HWND Handle() const { return window_; }
  void Refresh();

  // The part of a picture of `picture` size with the shape of `area`, centred: the whole
  // width when the area is wider in proportion, else the whole height.
  static RECT SourceRect(SIZE picture, SIZE area);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();

  TfmBackGrnd& background_;
  std::function<void()> on_start_;
  HWND window_ = nullptr;
  HBITMAP picture_ = nullptr;
  std::string picture_file_;
  bool picture_loaded_ = false;
  HFONT top_font_ = nullptr;
};

}  // namespace vlm::win32
