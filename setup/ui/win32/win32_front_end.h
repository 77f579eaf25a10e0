// The Win32 front end of setup: the windows of the run as thin views over the wizard's
// logic, the boxes and dialogs the worker asks for (handed over to this thread, where they
// block only the worker), and the message loop with the dialog manager's keyboard.
#pragma once

#include <functional>
#include <memory>

#include "setup/ui/application.h"
#include "platform/win32_ui/win32_api.h"

namespace vlm {
class TfmInstProc;
}

namespace vlm::win32 {

class TBackGrndWindow;
class TInstDlgWindow;
class TInstProcWindow;

class TWin32FrontEnd : public FrontEnd,
                       public TSetupApplication,
                       public std::enable_shared_from_this<TWin32FrontEnd> {
 public:
  // Makes a hidden message window serve the dispatcher's hand-overs, in this loop and in
  // every modal loop (message boxes, dialogs) alike.
  TWin32FrontEnd();
  ~TWin32FrontEnd() override;
  TWin32FrontEnd(const TWin32FrontEnd&) = delete;
  TWin32FrontEnd& operator=(const TWin32FrontEnd&) = delete;

  // --- FrontEnd ------------------------------------------------------------------------------
  int MessageBox(const std::string& russian, const std::string& english,
                 const std::string& title, uint32_t flags) override;
  void CreateProgress(ProgressSource& source) override;
  void ShowProgress() override;
  void HideProgress() override;
  void UpdateProgress(int32_t position, const std::string& caption) override;
  void FreeProgress() override;
  int SameNamedFileReport(const std::string& russian, const std::string& english) override;
  int FileInUse(const std::string& russian, const std::string& english) override;
  int ChooseDirectory(std::string& directory, const std::string& wanted_file) override;

  // --- TSetupApplication / TWizardHost -------------------------------------------------------
  std::shared_ptr<FrontEnd> Windows() override {
    if (auto self = weak_from_this().lock()) return self;
    return std::shared_ptr<FrontEnd>(std::shared_ptr<FrontEnd>(), this);
  }
  void RunLoop(TfmBackGrnd& background, TfmInstDlg& wizard) override;
  void CloseBackground() override;
  void Changed() override;
  bool ShowDirSelectDlg(std::string& directory) override;
  void ShowErrorDialog(const std::string& text) override;
  void FocusEditSelDir() override;
  bool OpenUrl(const std::string& url) override;

  // Runs an event handler; an exception it throws goes to the background's handler.
  void Guard(const std::function<void()>& handler);

 private:
  static LRESULT CALLBACK WakeProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Start(TfmBackGrnd& background, TfmInstDlg& wizard);
  bool DialogMessage(MSG& message);
  // Runs a box or a modal dialog: a progress window freed meanwhile goes after it.
  template <typename Modal>
  auto RunModal(Modal modal);

  HWND wake_ = nullptr;
  TfmBackGrnd* background_ = nullptr;
  TfmInstDlg* wizard_ = nullptr;
  std::unique_ptr<TBackGrndWindow> background_window_;
  std::unique_ptr<TInstDlgWindow> wizard_window_;
  std::shared_ptr<TfmInstProc> progress_;
  std::unique_ptr<TInstProcWindow> progress_window_;
  // A freed progress window goes once the loop is back, never under one of its own running
  // handlers (its Cancel question serves the worker's hand-overs, which may free it).
  std::shared_ptr<TfmInstProc> freed_progress_;
  std::unique_ptr<TInstProcWindow> freed_window_;
  bool background_closed_ = false;
  int modal_depth_ = 0;        // boxes and dialogs open now, one inside the other
  bool reap_pending_ = false;  // a freed progress window waits for them to close
};

}  // namespace vlm::win32
