// The background window.
#include "setup/ui/win32/back_grnd_window.h"

#include "setup/ui/back_grnd.h"
#include "setup/ui/win32/resource_ids.h"
#include "platform/win32_ui/wide_text.h"
#include "platform/win32_ui/window_helpers.h"

namespace vlm::win32 {
namespace {

// Shows a backdrop window with a picture and one line of text, and runs a callback once from a
// timer. The constructor creates the window and calls Refresh, which reloads the picture if its
// file name changed and requests a repaint. Paint then reads the label from the shared background
// object, so a changed label shows only after another repaint. WindowProc finds its object through
// the window's user data, stored at WM_NCCREATE and cleared by the destructor.
constexpr UINT_PTR kStartTimer = 1;
constexpr COLORREF kNavy = RGB(0, 0, 128);

}  // namespace

TBackGrndWindow::TBackGrndWindow(TfmBackGrnd& background, std::function<void()> on_start)
    : background_(background), on_start_(std::move(on_start)) {
  RegisterWindowClass(VLM_CLASS_BACKGRND, &WindowProc, 0, CS_HREDRAW | CS_VREDRAW);
  // A caption bar without system menu or buttons: the window only frames the run.
  window_ = CreateWindowExW(0, VLM_CLASS_BACKGRND, L"", WS_OVERLAPPED | WS_CAPTION | WS_BORDER,
                            CW_USEDEFAULT, CW_USEDEFAULT, 395, 192, nullptr, nullptr,
                            ProgramInstance(), this);
  top_font_ = MakeFont(window_, 24, true, true, L"MS Sans Serif", DEFAULT_CHARSET);
  SetSuiteIcon(window_);
  Refresh();
  // The mouse and the keyboard belong to the wizard.
  EnableWindow(window_, FALSE);
  if (background_.StartTimerEnabled) SetTimer(window_, kStartTimer, 1, nullptr);
}

TBackGrndWindow::~TBackGrndWindow() {
  if (window_) {
    // Messages sent during DestroyWindow now find no object and go to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (picture_) DeleteObject(picture_);
  if (top_font_) DeleteObject(top_font_);
}

void TBackGrndWindow::Refresh() {
  SetText(window_, WideFromUtf8(background_.Caption));
  // The flag forces the first load even when the file name is empty and so equals the initial
  // picture_file_.
  if (!picture_loaded_ || picture_file_ != background_.BackImageFile) {
    picture_loaded_ = true;
    picture_file_ = background_.BackImageFile;
    if (picture_) DeleteObject(picture_);
    picture_ = LoadPicture(IDB_BACKGROUND_NAME, picture_file_);
  }
  InvalidateRect(window_, nullptr, FALSE);
}

RECT TBackGrndWindow::SourceRect(SIZE picture, SIZE area) {
  // Past this check both divisors below are positive.
  if (picture.cx <= 0 || picture.cy <= 0 || area.cx <= 0 || area.cy <= 0) return RECT{0, 0, 0, 0};
  LONG width = picture.cx, height = picture.cy;
  // Compare the proportions without division: area.cx / area.cy against picture's.
  if (static_cast<long long>(area.cx) * picture.cy > static_cast<long long>(picture.cx) * area.cy) {
    // A 400x300 picture in an 800x300 area keeps its width and gets height 400 * 300 / 800 = 150,
    // so the result is {0, 75, 400, 225}.
    height = static_cast<LONG>(static_cast<long long>(picture.cx) * area.cy / area.cx);
  } else {
    // Equal proportions also come here and keep the whole picture. For 400x300 in a 300x300 area
    // the width is 300 and the result {50, 0, 350, 300}.
    width = static_cast<LONG>(static_cast<long long>(picture.cy) * area.cx / area.cy);
  }
  const LONG left = (picture.cx - width) / 2, top = (picture.cy - height) / 2;
  return RECT{left, top, left + width, top + height};
}

void TBackGrndWindow::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client;
  GetClientRect(window_, &client);
  const SIZE area{client.right, client.bottom};
  if (picture_) {
    DrawPicture(dc, picture_, SourceRect(PictureSize(picture_), area), client);
  } else {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  }
  // The system's name, navy even though the window is disabled.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kNavy);
  HGDIOBJ old = SelectObject(dc, top_font_);
  const std::wstring name = WideFromUtf8(background_.TopLabel);
  RECT label{Scaled(window_, 7), 0, client.right, client.bottom};
  DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &label, DT_LEFT | DT_TOP | DT_NOPREFIX);
  // Deselects top_font_ so that the destructor can delete it.
  SelectObject(dc, old);
  EndPaint(window_, &paint);
}

LRESULT CALLBACK TBackGrndWindow::WindowProc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TBackGrndWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages arrive before WM_NCCREATE has stored the pointer.
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_PAINT:
      self->window_ = window;
      self->Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers the whole client area
    case WM_TIMER:
      if (wparam == kStartTimer) {
        // A window timer repeats until killed. Killing it before the callback keeps a second tick
        // from starting the callback again if it pumps messages itself.
        KillTimer(window, kStartTimer);
        if (self->on_start_) self->on_start_();
      }
      return 0;
    case WM_CLOSE:
      // Passing this on to DefWindowProcW would destroy the window.
      return 0;  // only the end of the run closes the backdrop
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace vlm::win32
