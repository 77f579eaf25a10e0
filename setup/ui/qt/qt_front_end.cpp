// The Qt front end.
#include "setup/ui/qt/qt_front_end.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/message_box.h"
#include "setup/engine/progress_thread.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "setup/ui/back_grnd.h"
#include "setup/ui/dir_select_dlg.h"
#include "setup/ui/inst_dlg.h"
#include "setup/ui/inst_proc.h"
#include "setup/ui/qt/back_grnd_window.h"
#include "setup/ui/qt/dir_select_window.h"
#include "setup/ui/qt/inst_dlg_window.h"
#include "setup/ui/qt/inst_proc_window.h"
#include "setup/ui/qt/qt_text.h"
#include "setup/ui/qt/search_form.h"

namespace vlm::qt {

TQtFrontEnd::TQtFrontEnd() {
  // A hand-over posted from the worker wakes the event loop, which runs it on this thread.
  // The call goes to the application object, which outlives every front end.
  Dispatcher::Instance().SetWakeHandler([] {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, [] { Dispatcher::Instance().Drain(); }, Qt::QueuedConnection);
    }
  });
  UrlOpener = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
}

TQtFrontEnd::~TQtFrontEnd() {
  Dispatcher::Instance().SetWakeHandler(nullptr);
  delete progress_window_;
  delete freed_window_.data();
}

void TQtFrontEnd::Guard(const std::function<void()>& handler) {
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

// --- boxes and dialogs ---------------------------------------------------------------------------

int TQtFrontEnd::MessageBox(const std::string& russian, const std::string& english,
                            const std::string& title, uint32_t flags) {
  return platform::MessageBox(Run().Language == 1 ? english : russian, title, flags);
}

void TQtFrontEnd::ShowErrorDialog(const std::string& text) {
  // The class library's error dialog names itself in the run's language.
  platform::MessageBox(text, Run().Language == 1 ? "Error" : "Ошибка", platform::kMbIconError);
}

int TQtFrontEnd::FileInUse(const std::string& russian, const std::string& english) {
  // The Qt box names the buttons Retry, Replace at restart and Cancel.
  const int answer = platform::MessageBox(
      Run().Language == 1 ? english : russian, "",
      kMbCancelTryContinue | platform::kMbIconWarning | platform::kMbTaskModal);
  return answer == kIdTryAgain ? kIdRetry : answer;
}

int TQtFrontEnd::SameNamedFileReport(const std::string& russian, const std::string& english) {
  const bool in_english = Run().Language == 1;
  TSearchForm form(in_english ? english : russian, in_english);
  return form.exec();
}

int TQtFrontEnd::ChooseDirectory(std::string& directory, const std::string& wanted_file) {
  TDirSelectDlg dialog;
  dialog.AskFor(wanted_file);
  TDirSelectWindow window(dialog);
  if (window.exec() != platform::kIdOk) return platform::kIdCancel;
  directory = dialog.Directory;
  return platform::kIdOk;
}

bool TQtFrontEnd::ShowDirSelectDlg(std::string& directory) {
  return ChooseDirectory(directory, "") == platform::kIdOk;
}

void TQtFrontEnd::FocusEditSelDir() {
  if (wizard_window_) wizard_window_->FocusEditSelDir();
}

bool TQtFrontEnd::OpenUrl(const std::string& url) {
  return UrlOpener && UrlOpener(FromUtf8(url));
}

// --- the progress window -------------------------------------------------------------------------

void TQtFrontEnd::CreateProgress(ProgressSource& source) {
  FreeProgress();
  const TfmInstDlg* wizard = CurrentWizard();
  progress_ = std::make_shared<TfmInstProc>(source, wizard ? wizard->Mode : kModeInstall);
  progress_window_ = new TInstProcWindow(*progress_, [this](const auto& h) { Guard(h); });
}

void TQtFrontEnd::ShowProgress() {
  if (!progress_) return;
  progress_->Visible = true;
  progress_window_->Refresh();
}

void TQtFrontEnd::HideProgress() {
  if (!progress_) return;
  progress_->Visible = false;
  progress_window_->Refresh();
}

void TQtFrontEnd::UpdateProgress(int32_t position, const std::string& caption) {
  if (!progress_) return;
  progress_->SetProgress(position, caption);
  progress_window_->Refresh();
}

void TQtFrontEnd::FreeProgress() {
  if (!progress_window_) return;
  // The window may be freed from inside one of its own handlers (a box it asked for serves
  // the worker's hand-overs): it goes once the event loop is back, keeping its logic alive
  // until then; its source is never read again because the timer stops now.
  progress_->Visible = false;
  progress_->Timer1Enabled = false;
  progress_window_->Refresh();
  progress_window_->StopTimer();
  QObject::connect(progress_window_, &QObject::destroyed, [keep = progress_] {});
  progress_window_->deleteLater();
  freed_window_ = progress_window_;
  progress_window_ = nullptr;
  progress_.reset();
}

// --- the loop ---------------------------------------------------------------------------------------

void TQtFrontEnd::Start(TfmBackGrnd& background, TfmInstDlg& wizard) {
  background_ = &background;
  wizard_ = &wizard;
  background_window_ = std::make_unique<TBackGrndWindow>(background);
  background_window_->CloseRequested = [this] { Guard([this] { BackgroundCloseRequested(); }); };
  wizard_window_ =
      std::make_unique<TInstDlgWindow>(wizard, [this](const auto& handler) { Guard(handler); });
  if (background.Visible && !background_closed_) {
    // Without a window manager a maximised window keeps its size: cover the screen first.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      background_window_->setGeometry(screen->availableGeometry());
    }
    background_window_->showMaximized();
  }
  // The start timer: the wizard shows once the loop runs.
  QTimer::singleShot(1, wizard_window_.get(), [this] {
    Guard([this] { background_->StartTimerTimer(*wizard_); });
    Changed();
  });
}

void TQtFrontEnd::RunLoop(TfmBackGrnd& background, TfmInstDlg& wizard) {
  Start(background, wizard);
  if (background_closed_) return;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  if (wizard_window_) wizard_window_->hide();
  if (background_window_) background_window_->hide();
}

void TQtFrontEnd::CloseBackground() {
  background_closed_ = true;
  if (background_window_) background_window_->hide();
  if (loop_) loop_->quit();
}

void TQtFrontEnd::BackgroundCloseRequested() {
  if (background_closed_ || !wizard_ || wizard_->Closed) return;
  if (TProgressThread* worker = wizard_->InstallThread) {
    LogLine(" the background window is closed: the run is cancelled");
    worker->Terminate();
    return;
  }
  wizard_->BtnExitClick();
  Changed();
}

void TQtFrontEnd::Changed() {
  if (background_window_) background_window_->Refresh();
  if (wizard_window_) wizard_window_->Refresh();
}

}  // namespace vlm::qt
