// The Qt Widgets front end of setup: the windows of the run as thin views over the wizard's
// logic, the boxes and dialogs the worker asks for (handed over to this thread, where they
// block only the worker), and the message loop.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "setup/ui/application.h"

class QEventLoop;

namespace vlm {
class TfmInstProc;
}

namespace vlm::qt {

class TBackGrndWindow;
class TInstDlgWindow;
class TInstProcWindow;

class TQtFrontEnd : public FrontEnd,
                    public TSetupApplication,
                    public std::enable_shared_from_this<TQtFrontEnd> {
 public:
  // Needs a QApplication. Makes the Qt event loop serve the dispatcher's hand-overs.
  TQtFrontEnd();
  ~TQtFrontEnd() override;
  TQtFrontEnd(const TQtFrontEnd&) = delete;
  TQtFrontEnd& operator=(const TQtFrontEnd&) = delete;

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
  // Shares ownership when the front end is owned by a shared pointer of its own type; the
  // program entry holds it through its TSetupApplication base instead and keeps it alive
  // for the whole run, so then the pointer only refers to it.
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

  // Creates the background and wizard windows and arms the start timer; RunLoop does this
  // and then runs the loop until the background closes. Tests call it and drive the windows.
  void Start(TfmBackGrnd& background, TfmInstDlg& wizard);
  // Runs an event handler; an exception it throws goes to the background's handler.
  void Guard(const std::function<void()>& handler);
  // The background was asked to close (its window has no button for it, but the window
  // manager or a task bar may ask): the run ends as the user's cancel. The wizard closes
  // as by Exit; a running worker is told to stop and the run ends when it has.
  void BackgroundCloseRequested();

  bool BackgroundClosed() const { return background_closed_; }
  TBackGrndWindow* BackgroundWindow() const { return background_window_.get(); }
  TInstDlgWindow* WizardWindow() const { return wizard_window_.get(); }
  TInstProcWindow* ProgressWindow() const { return progress_window_; }

  // The desktop's URL opener, true when a browser took the address; tests put their own here.
  std::function<bool(const QString&)> UrlOpener;

 private:
  TfmBackGrnd* background_ = nullptr;
  TfmInstDlg* wizard_ = nullptr;
  std::unique_ptr<TBackGrndWindow> background_window_;
  std::unique_ptr<TInstDlgWindow> wizard_window_;
  std::shared_ptr<TfmInstProc> progress_;
  TInstProcWindow* progress_window_ = nullptr;
  // A freed progress window waits for the event loop to delete it (never under one of its
  // own running handlers); one still waiting when the run ends goes with the front end.
  QPointer<TInstProcWindow> freed_window_;
  QEventLoop* loop_ = nullptr;
  bool background_closed_ = false;
};

}  // namespace vlm::qt
