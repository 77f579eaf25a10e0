// The progress window.
#include "setup/ui/win32/inst_proc_window.h"

#include "setup/ui/inst_proc.h"
#include "setup/ui/win32/resource_ids.h"
#include "platform/win32_ui/wide_text.h"

namespace vlm::win32 {
namespace {

constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kTimerMilliseconds = 200;

}  // namespace

TInstProcWindow::TInstProcWindow(TfmInstProc& progress, Guard guard)
    : progress_(progress), guard_(std::move(guard)) {
  RegisterDialogClass(VLM_CLASS_INSTPROC);
  window_ = CreateDialogParamW(ProgramInstance(), MAKEINTRESOURCEW(IDD_INSTPROC), nullptr,
                               &DialogProc, reinterpret_cast<LPARAM>(this));
  SetSuiteIcon(window_);
  SendDlgItemMessageW(window_, IDC_PROGRESSBAR, PBM_SETRANGE32, 0, 100);
  SendDlgItemMessageW(window_, IDC_PROGRESSBAR, PBM_SETSTEP, 1, 0);
  CentreOnScreen(window_);
  Refresh();
}

TInstProcWindow::~TInstProcWindow() {
  if (!window_) return;
  StopTimer();
  SetWindowLongPtrW(window_, DWLP_USER, 0);
  DestroyWindow(window_);
}

void TInstProcWindow::Refresh() {
  SetText(window_, WideFromUtf8(progress_.Caption));
  SetText(GetDlgItem(window_, IDCANCEL), WideLiteral(progress_.BtnCancel));
  SetText(GetDlgItem(window_, IDC_PROCESSMESLABEL), WideFromUtf8(progress_.ProcessMesLabel));
  SendDlgItemMessageW(window_, IDC_PROGRESSBAR, PBM_SETPOS, progress_.ProgressBar, 0);
  if (progress_.Timer1Enabled && !timer_running_) {
    SetTimer(window_, kProgressTimer, kTimerMilliseconds, nullptr);
    timer_running_ = true;
  }
  const bool visible = IsWindowVisible(window_) != FALSE;
  if (progress_.Visible && !visible) {
    ShowWindow(window_, SW_SHOW);
  } else if (!progress_.Visible && visible) {
    ShowWindow(window_, SW_HIDE);
  }
}

void TInstProcWindow::StopTimer() {
  if (!timer_running_) return;
  KillTimer(window_, kProgressTimer);
  timer_running_ = false;
}

INT_PTR CALLBACK TInstProcWindow::DialogProc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    return FALSE;  // the window starts hidden; the focus goes to Cancel when it shows
  }
  auto* self = reinterpret_cast<TInstProcWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;
  switch (message) {
    case WM_TIMER:
      if (wparam == kProgressTimer) {
        self->guard_([self] {
          if (self->progress_.Timer1Timer()) self->Refresh();
        });
      }
      return TRUE;
    case WM_COMMAND:
      // The Cancel button and Escape alike ask whether to abort.
      if (LOWORD(wparam) == IDCANCEL && HIWORD(wparam) == BN_CLICKED) {
        self->guard_([self] { self->progress_.BtnCancelClick(); });
      }
      return TRUE;
    case WM_CLOSE:
      // The close box and Alt+F4 ask the Cancel question as Cancel and Escape do; the window
      // stays (hidden, it would leave the run with neither progress nor Cancel).
      self->guard_([self] { self->progress_.FormCloseQuery(); });
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace vlm::win32
