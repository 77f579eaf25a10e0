// The Win32 front end.
#include "setup/ui/win32/win32_front_end.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/message_box.h"
#include "platform/win32/owned_windows.h"
#include "platform/win32_ui/win32_api.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/run_state.h"
#include "setup/ui/back_grnd.h"
#include "setup/ui/dir_select_dlg.h"
#include "setup/ui/inst_dlg.h"
#include "setup/ui/inst_proc.h"
#include "setup/ui/win32/back_grnd_window.h"
#include "setup/ui/win32/inst_dlg_window.h"
#include "setup/ui/win32/inst_proc_window.h"
#include "setup/ui/win32/modal_dialogs.h"
#include "platform/win32_ui/wide_text.h"

namespace vlm::win32 {
namespace {

constexpr wchar_t kWakeClass[] = L"VlmWindowThreadWake";
// Posted by another thread after it handed work over: the window thread runs it.
constexpr UINT kDrain = WM_APP + 1;
// Posted when a freed progress window may go.
constexpr UINT kReap = WM_APP + 2;

}  // namespace

TWin32FrontEnd::TWin32FrontEnd() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES |
                                                     ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &WakeProc;
  cls.hInstance = ProgramInstance();
  cls.lpszClassName = kWakeClass;
  RegisterClassExW(&cls);
  // A message-only window: its messages reach it from any loop of this thread, where a
  // thread message would be lost inside a message box's own loop.
  wake_ = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          ProgramInstance(), this);
  HWND wake = wake_;
  Dispatcher::Instance().SetWakeHandler([wake] { PostMessageW(wake, kDrain, 0, 0); });
}

TWin32FrontEnd::~TWin32FrontEnd() {
  Dispatcher::Instance().SetWakeHandler(nullptr);
  progress_window_.reset();
  freed_window_.reset();
  wizard_window_.reset();
  background_window_.reset();
  if (wake_) DestroyWindow(wake_);
}

LRESULT CALLBACK TWin32FrontEnd::WakeProc(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TWin32FrontEnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == kDrain) {
    self->Guard([] { Dispatcher::Instance().Drain(); });
    return 0;
  }
  if (self && message == kReap) {
    // Never under an open box or dialog: one the freed window owns would go with it.
    if (self->modal_depth_ > 0) {
      self->reap_pending_ = true;
      return 0;
    }
    self->reap_pending_ = false;
    self->freed_window_.reset();
    self->freed_progress_.reset();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void TWin32FrontEnd::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (background_) {
      background_->LogException(error);
    } else {
      std::fprintf(stderr, "setup: %s\n", error.what());
    }
  } catch (...) {
    if (background_) background_->LogException(std::runtime_error("unknown error"));
  }
}

template <typename Modal>
auto TWin32FrontEnd::RunModal(Modal modal) {
  ++modal_depth_;
  struct Leave {
    TWin32FrontEnd& self;
    ~Leave() {
      if (--self.modal_depth_ == 0 && self.reap_pending_) PostMessageW(self.wake_, kReap, 0, 0);
    }
  } leave{*this};
  return modal();
}

// --- boxes and dialogs ---------------------------------------------------------------------------
// Each belongs to the window in front of the run (the progress window, the wizard, a dialog
// over them, a box over a dialog) and keeps the rest of the run from input while it is open:
// platform/win32/owned_windows.h.

int TWin32FrontEnd::MessageBox(const std::string& russian, const std::string& english,
                               const std::string& title, uint32_t flags) {
  return RunModal(
      [&] { return platform::MessageBox(Run().Language == 1 ? english : russian, title, flags); });
}

void TWin32FrontEnd::ShowErrorDialog(const std::string& text) {
  // The class library's error dialog: its title is the system's word in the run's language.
  const std::wstring title = Run().Language == 1 ? L"Error" : WideFromUtf8("Ошибка");
  RunModal([&] {
    return platform::win32::ShowOwnedMessageBox(platform::win32::FrontWindowOfThread(),
                                                WideFromUtf8(text), title, MB_OK | MB_ICONERROR);
  });
}

namespace {

using TaskDialogIndirectCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The file-in-use question as a task dialog with the buttons its text names: Retry,
// Replace at restart, Cancel. Common controls 6 (the manifest asks for them) has it; where
// it is missing the system's box asks with Try Again / Continue / Cancel, which its text
// then explains.
int AskFileInUse(HWND owner, const std::wstring& text, bool in_english) {
  platform::win32::TaskModal modal(owner);
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  const auto show = comctl ? reinterpret_cast<TaskDialogIndirectCall>(
                                 reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")))
                           : nullptr;
  if (show) {
    const std::wstring retry = in_english ? L"&Retry" : WideFromUtf8("&Повторить");
    const std::wstring later =
        in_english ? L"Replace at &restart" : WideFromUtf8("&Заменить при перезагрузке");
    const TASKDIALOG_BUTTON buttons[] = {{kIdRetry, retry.c_str()},
                                         {kIdReplaceAtRestart, later.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = text.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = kIdRetry;
    int pressed = IDCANCEL;
    if (SUCCEEDED(show(&config, &pressed, nullptr, nullptr))) return pressed;
  }
  const std::wstring explained =
      text + (in_english ? L"\n\nTry Again: retry.  Continue: replace at restart." :
                           WideFromUtf8("\n\n«Повторить» — повторить, «Продолжить» — заменить при перезагрузке."));
  const int pressed = MessageBoxW(owner, explained.c_str(), L"",
                                  MB_CANCELTRYCONTINUE | MB_ICONWARNING | MB_SETFOREGROUND |
                                      (owner ? 0 : MB_TASKMODAL));
  return pressed == IDTRYAGAIN ? kIdRetry : pressed;
}

}  // namespace

int TWin32FrontEnd::FileInUse(const std::string& russian, const std::string& english) {
  const bool in_english = Run().Language == 1;
  return RunModal([&] {
    return AskFileInUse(platform::win32::FrontWindowOfThread(),
                        WideFromUtf8(in_english ? english : russian), in_english);
  });
}

int TWin32FrontEnd::SameNamedFileReport(const std::string& russian, const std::string& english) {
  const bool in_english = Run().Language == 1;
  return RunModal([&] {
    return RunSearchForm(in_english ? english : russian, in_english,
                         platform::win32::FrontWindowOfThread());
  });
}

int TWin32FrontEnd::ChooseDirectory(std::string& directory, const std::string& wanted_file) {
  TDirSelectDlg dialog;
  dialog.AskFor(wanted_file);
  const int result =
      RunModal([&] { return RunDirSelectDlg(dialog, platform::win32::FrontWindowOfThread()); });
  if (result != platform::kIdOk) return platform::kIdCancel;
  directory = dialog.Directory;
  return platform::kIdOk;
}

bool TWin32FrontEnd::ShowDirSelectDlg(std::string& directory) {
  return ChooseDirectory(directory, "") == platform::kIdOk;
}

void TWin32FrontEnd::FocusEditSelDir() {
  if (wizard_window_) wizard_window_->FocusEditSelDir();
}

bool TWin32FrontEnd::OpenUrl(const std::string& url) {
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", WideFromUtf8(url).c_str(), nullptr,
                                         nullptr, SW_SHOWNORMAL);
  // ShellExecute's result is a number above 32 when it worked.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

// --- the progress window -------------------------------------------------------------------------

void TWin32FrontEnd::CreateProgress(ProgressSource& source) {
  FreeProgress();
  const TfmInstDlg* wizard = CurrentWizard();
  progress_ = std::make_shared<TfmInstProc>(source, wizard ? wizard->Mode : kModeInstall);
  progress_window_ =
      std::make_unique<TInstProcWindow>(*progress_, [this](const auto& h) { Guard(h); });
}

void TWin32FrontEnd::ShowProgress() {
  if (!progress_) return;
  progress_->Visible = true;
  progress_window_->Refresh();
}

void TWin32FrontEnd::HideProgress() {
  if (!progress_) return;
  progress_->Visible = false;
  progress_window_->Refresh();
}

void TWin32FrontEnd::UpdateProgress(int32_t position, const std::string& caption) {
  if (!progress_) return;
  progress_->SetProgress(position, caption);
  progress_window_->Refresh();
}

void TWin32FrontEnd::FreeProgress() {
  if (!progress_window_) return;
  // Its source is never read again: the timer stops now.
  progress_->Visible = false;
  progress_->Timer1Enabled = false;
  progress_window_->StopTimer();
  progress_window_->Refresh();
  freed_window_ = std::move(progress_window_);
  freed_progress_ = std::move(progress_);
  PostMessageW(wake_, kReap, 0, 0);
}

// --- the loop ---------------------------------------------------------------------------------------

void TWin32FrontEnd::Start(TfmBackGrnd& background, TfmInstDlg& wizard) {
  background_ = &background;
  wizard_ = &wizard;
  background_window_ = std::make_unique<TBackGrndWindow>(background, [this] {
    Guard([this] { background_->StartTimerTimer(*wizard_); });
    Changed();
  });
  wizard_window_ =
      std::make_unique<TInstDlgWindow>(wizard, [this](const auto& handler) { Guard(handler); });
  if (background.Visible && !background_closed_) {
    ShowWindow(background_window_->Handle(), SW_SHOWMAXIMIZED);
    UpdateWindow(background_window_->Handle());
  }
}

bool TWin32FrontEnd::DialogMessage(MSG& message) {
  // The dialog manager's keyboard for the modeless windows: Tab, Enter, Escape, Alt keys.
  for (HWND dialog : {wizard_window_ ? wizard_window_->Handle() : nullptr,
                      progress_window_ ? progress_window_->Handle() : nullptr}) {
    if (dialog && IsWindowVisible(dialog) && IsDialogMessageW(dialog, &message)) return true;
  }
  return false;
}

void TWin32FrontEnd::RunLoop(TfmBackGrnd& background, TfmInstDlg& wizard) {
  Start(background, wizard);
  MSG message;
  while (!background_closed_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (DialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (wizard_window_) ShowWindow(wizard_window_->Handle(), SW_HIDE);
  if (background_window_) ShowWindow(background_window_->Handle(), SW_HIDE);
}

void TWin32FrontEnd::CloseBackground() {
  background_closed_ = true;
  if (background_window_) ShowWindow(background_window_->Handle(), SW_HIDE);
  // Wakes the loop, which then sees the flag.
  PostMessageW(wake_, WM_NULL, 0, 0);
}

void TWin32FrontEnd::Changed() {
  if (background_window_) background_window_->Refresh();
  if (wizard_window_) wizard_window_->Refresh();
}

}  // namespace vlm::win32

namespace vlm {

std::unique_ptr<TSetupApplication> MakeWin32Application(std::string* why_not) {
  return std::make_unique<win32::TWin32FrontEnd>();
}

}  // namespace vlm
