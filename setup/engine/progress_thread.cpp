// The install worker's thread, progress record, hand-overs and step sequences.
#include "setup/engine/progress_thread.h"

#include "platform/message_box.h"
#include "setup/catalogue/archive_list.h"
#include "setup/catalogue/pending_action.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/directory_structure.h"
#include "setup/engine/engine_steps.h"
#include "setup/engine/progress_hold.h"
#include "setup/engine/registry_records.h"
#include "setup/engine/search_path_changes.h"
#include "setup/plugins/dll_loader.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/unzip/setup_unzip.h"

namespace vlm {

TWizardFields::TWizardFields()
    : InstallTree(std::make_unique<TSysTree>()), UninstallTree(std::make_unique<TSysTree>()) {}
TWizardFields::~TWizardFields() = default;

// --- pause gate ---------------------------------------------------------------------------

void TPauseGate::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

void TPauseGate::Open() {
  {
    std::lock_guard lock(mutex_);
    closed_ = false;
  }
  opened_.notify_all();
}

bool TPauseGate::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void TPauseGate::Pass() {
  if (Dispatcher::Instance().OnWindowThread()) return;
  std::unique_lock lock(mutex_);
  opened_.wait(lock, [&] { return !closed_; });
}

// --- the thread ---------------------------------------------------------------------------

TProgressThread::TProgressThread(TWizardFields& wizard, std::unique_ptr<TEngineSteps> steps)
    : wizard_(wizard), steps_(std::move(steps)) {}

TProgressThread::~TProgressThread() {
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

void TProgressThread::Resume() {
  thread_ = std::thread([this] { ThreadMain(); });
  if (FreeOnTerminate) thread_.detach();
}

void TProgressThread::Terminate() { terminated_.store(true); }

void TProgressThread::WaitFor() {
  Dispatcher::Instance().WaitServing([this] { return finished_.load(); });
  if (thread_.joinable()) thread_.join();
}

void TProgressThread::ThreadMain() {
  Execute();
  if (OnTerminate) {
    try {
      Dispatcher::Instance().Invoke([this] { OnTerminate(*this); });
    } catch (...) {
      // The end notification's own errors are the window thread's business; the worker
      // ends either way.
    }
  }
  const bool free_self = FreeOnTerminate;
  finished_.store(true);
  Dispatcher::Instance().Notify();
  if (free_self) delete this;
}

// --- progress record ----------------------------------------------------------------------

bool TProgressThread::ReportProgress(int32_t position, const std::string& caption) {
  gate_.Pass();
  {
    std::lock_guard lock(progress_lock_);
    position_ = position;
    caption_ = caption;
  }
  WaitAtProgressHold(*this, position, caption);
  return !Terminated();
}

bool TProgressThread::CheckCancel() { return ReportProgress(Position(), Caption()); }

int32_t TProgressThread::Position() const {
  std::lock_guard lock(progress_lock_);
  return position_;
}

std::string TProgressThread::Caption() const {
  std::lock_guard lock(progress_lock_);
  return caption_;
}

void TProgressThread::SetPosition(int32_t position) {
  std::lock_guard lock(progress_lock_);
  position_ = position;
}

void TProgressThread::AddPosition(int32_t delta) {
  std::lock_guard lock(progress_lock_);
  position_ += delta;
}

void TProgressThread::SetCaption(const std::string& caption) {
  std::lock_guard lock(progress_lock_);
  caption_ = caption;
}

void TProgressThread::SetCaption(const std::string& russian, const std::string& english) {
  switch (Run().Language) {
    case 0:
      SetCaption(russian);
      break;
    case 1:
      SetCaption(english);
      break;
    default:
      break;
  }
}

void TProgressThread::ReadProgress(int32_t& position, std::string& caption) {
  std::lock_guard lock(progress_lock_);
  position = position_;
  caption = caption_;
}

// --- hand-overs ---------------------------------------------------------------------------

void TProgressThread::InitProgress() {
  Dispatcher::Instance().Invoke([this] {
    LogLine(" init progress");
    Run().NeedReboot = RebootPending;
    Extractor = std::make_unique<TSetupUnZip>(
        [this](int percent) { return ReportProgress(percent, Caption()); },
        [this] { gate_.Pass(); });
    CurrentFrontEnd().CreateProgress(*this);
    progress_created_ = true;
    CurrentFrontEnd().ShowProgress();
  });
}

void TProgressThread::HideProgress() {
  Dispatcher::Instance().Invoke([this] {
    LogLine(" hide progress");
    if (progress_created_) CurrentFrontEnd().HideProgress();
  });
}

void TProgressThread::ShowProgress() {
  Dispatcher::Instance().Invoke([this] {
    LogLine(" show progress");
    if (progress_created_) CurrentFrontEnd().ShowProgress();
  });
}

void TProgressThread::DoneProgress() {
  Dispatcher::Instance().Invoke([this] {
    LogLine(" done progress");
    if (progress_created_) CurrentFrontEnd().FreeProgress();
    progress_created_ = false;
    Extractor.reset();
  });
}

// --- sequences ----------------------------------------------------------------------------

namespace {

bool HasSubsystems(const TSysTree* tree) { return tree && !tree->AllNodes.empty(); }

std::string ErrorText(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) {
    return std::string(ours->ClassName()) + ": " + ours->Message();
  }
  return std::string("Exception: ") + e.what();
}

}  // namespace

void TProgressThread::Execute() {
  LogLine(" execute of install thread");
  try {
    ExternalPerform();
    LogLine(" terminate of install thread");
  } catch (const std::exception& e) {
    try {
      ShowPlainMessageBox(ErrorText(e), Run().ErrorCaption,
                          platform::kMbTaskModal | platform::kMbIconError);
    } catch (...) {
      // Nothing is left to tell the error with; the run ends incomplete.
    }
  } catch (...) {
  }
}

void TProgressThread::ExternalPerform() {
  LogLine(" IN procedure EXTERNALPERFORM");
  SetPosition(0);
  if (!wizard_.InstallTree) wizard_.InstallTree = std::make_unique<TSysTree>();
  if (!wizard_.UninstallTree) wizard_.UninstallTree = std::make_unique<TSysTree>();
  try {
    InitProgress();
    RebootPending = false;
    Success = true;
    switch (wizard_.Mode) {
      case kModeInstall:
        if (Run().ContinueMode) {
          steps_->ReadSavedInformation(*this);
          InstallContinue();
        } else {
          Install();
        }
        break;
      case kModeAddDelete:
        ChangeComponents();
        break;
      case kModeUninstall:
        Uninstall();
        break;
      default:
        break;
    }
    HideProgress();
    SetResult();
  } catch (...) {
    DoneProgress();
    LogLine(" OUT procedure EXTERNALPERFORM");
    throw;
  }
  DoneProgress();
  LogLine(" OUT procedure EXTERNALPERFORM");
}

void TProgressThread::SetResult() {
  if (RebootPending) return;
  // A run the user cancelled never counts as completed, whatever its steps returned: a
  // step that meets the cancel may leave with "true" without having done its work.
  const bool cancelled = Terminated();
  wizard_.Cancelled = cancelled;
  switch (wizard_.Mode) {
    case kModeInstall:
      wizard_.Completed = HasSubsystems(wizard_.InstallTree.get()) && Success && !cancelled;
      // Until its mark is gone the installation is not over: the next run would repair it.
      if (wizard_.Completed && Run().InstallTypeSet && !MarkActionFinished()) {
        wizard_.Completed = false;
      }
      break;
    case kModeAddDelete:
      wizard_.Completed = Success && !cancelled;
      break;
    case kModeUninstall:
      if (Success && !cancelled) {
        MarkUninstalled();
        wizard_.Completed = true;
      } else {
        wizard_.Completed = false;
      }
      break;
    default:
      break;
  }
}

void TProgressThread::CollectBothLinks(std::vector<std::string>& menu,
                                       std::vector<std::string>& desktop) {
  menu.clear();
  desktop.clear();
  wizard_.InstallTree->CollectLinks(menu, 0);
  wizard_.InstallTree->CollectLinks(desktop, 1);
}

void TProgressThread::KeepLinksOfCompleted(std::vector<std::string>& menu_before,
                                           std::vector<std::string>& desktop_before) {
  std::vector<std::string> menu_after, desktop_after;
  CollectBothLinks(menu_after, desktop_after);
  SubtractLinks(menu_before, menu_after);
  SubtractLinks(menu_before, RemovedMenuLinks);
  PrefixLinks(menu_before, wizard_.InstallPath);
  SubtractLinks(desktop_before, desktop_after);
  SubtractLinks(desktop_before, RemovedDesktopLinks);
  PrefixLinks(desktop_before, wizard_.InstallPath);
}

void TProgressThread::Install() {
  LogLine(" IN procedure INSTALL");
  Success = false;
  if (!steps_->SearchFiles(*this)) return;
  // A registered installation leaves its mark before it changes anything, so that a run
  // that dies half-way is repaired by the next one instead of taken for an installation.
  if (Run().InstallTypeSet &&
      !MarkActionStarted(TPendingKind::kInstall, wizard_.InstallPath, wizard_.ProgramGroup)) {
    LogLine(" OUT procedure INSTALL");
    return;
  }
  if (MakeDirStruct(*this, wizard_.InstallPath) && ExtractComponentsFiles(*this)) {
    if (!Run().InstallTypeSet) {
      SetProcessPath(wizard_.InstallPath);
      InstallContinue();
    } else if (WriteReg(*this) && RegisterComponentPath(*this, wizard_.InstallPath)) {
      if (OsVersion.platform_id == 2) {
        LogLine(" OS platform is Windows NT");
        InstallContinue();
      } else {
        LogLine(" OS platform is Windows 9x");
        // Without the saved state a restart would lead nowhere: the run ends incomplete.
        if (steps_->MakeSaveInt(*this)) {
          steps_->AnnounceReboot(*this);
          RebootPending = true;
          Run().NeedReboot = true;
          LogLine(" reboot windows");
        }
      }
    }
  }
  LogLine(" OUT procedure INSTALL");
}

void TProgressThread::InstallContinue() {
  LogLine(" IN procedure INSTALLCONTINUE");
  Success = true;
  std::vector<std::string> menu_before, desktop_before;
  CollectBothLinks(menu_before, desktop_before);
  LogLine(" created lists of links");
  RemovedMenuLinks.clear();
  RemovedDesktopLinks.clear();
  if (ProcDlls(kStageInstall) && HasSubsystems(wizard_.InstallTree.get())) {
    // Each of these leaves something the user counts on (the record of subsystems, the
    // shortcuts, the way to uninstall); one that fails, typically on a full disk, makes the
    // installation incomplete, and the next run repairs it.
    if (Run().InstallTypeSet && !RegisterComp(*this)) Success = false;
    KeepLinksOfCompleted(menu_before, desktop_before);
    if (!steps_->MakePrgGrpHolder(*this, desktop_before, menu_before)) Success = false;
    if (Run().InstallTypeSet && !UninstallCopy(*this)) Success = false;
  }
  LogLine(" OUT procedure INSTALLCONTINUE");
}

void TProgressThread::ChangeComponents() {
  Success = false;
  if (AddComp() && DelComp()) Success = true;
}

bool TProgressThread::AddComp() {
  LogLine(" IN function ADDCOMP");
  bool result = false;
  if (!HasSubsystems(wizard_.InstallTree.get())) {
    result = true;
  } else {
    if (!steps_->FindReqFiles(*this)) return false;
    wizard_.InstallTree->SnapshotSelection();
    if (ExtractComponentsFiles(*this)) {
      std::vector<std::string> menu_before, desktop_before;
      CollectBothLinks(menu_before, desktop_before);
      LogLine(" adding components");
      RemovedMenuLinks.clear();
      RemovedDesktopLinks.clear();
      if (ProcDlls(kStageInstall) && AddDelRegComp(*this, kRegisterComponents)) {
        KeepLinksOfCompleted(menu_before, desktop_before);
        result = steps_->MakePrgGrpHolder(*this, desktop_before, menu_before);
      }
    }
  }
  LogLine(" OUT function ADDCOMP");
  return result;
}

bool TProgressThread::DelComp() {
  LogLine(" IN function DELCOMP");
  // The install stage of an add/delete run already removes the uninstall tree (through
  // DelNotSetSystems); removing it again would lower the use counts a second time and
  // delete files that subsystems still installed need.
  if (del_comp_result_) {
    LogLine(" OUT function DELCOMP");
    return *del_comp_result_;
  }
  bool result = true;
  TSysTree& tree = *wizard_.UninstallTree;
  if (HasSubsystems(&tree)) {
    tree.SnapshotSelection();
    std::vector<std::string> menu, desktop;
    tree.CollectLinks(menu, 0);
    tree.CollectLinks(desktop, 1);
    RemovalArchives = std::make_unique<TArchiveList>();
    tree.CollectArchives(*RemovalArchives, 0);
    LogLine("");
    LogLine(" deleting not set components");
    result = false;
    if (ProcDlls(kStageUninstall)) {
      const bool files_ok = DelCompFiles(*this);
      const bool unregistered = AddDelRegComp(*this, kUnregisterComponents);
      PrefixLinks(menu, wizard_.InstallPath);
      PrefixLinks(desktop, wizard_.InstallPath);
      steps_->DelPrgGrpHolder(*this, desktop, menu);
      result = files_ok && unregistered;
      LogLine(result ? " deleting not set components successful"
                     : " deleting not set components failed");
    }
    RemovalArchives.reset();
    del_comp_result_ = result;
  }
  LogLine(" OUT function DELCOMP");
  return result;
}

void TProgressThread::Uninstall() {
  if (!Run().InstallTypeSet) {
    Success = true;
    return;
  }
  LogLine(" IN procedure UNINSTALL");
  Success = false;
  LogLine(" uninstalling systems");
  // The registry names the directory; when an interrupted uninstallation got as far as
  // clearing the registry, its mark still does.
  std::string path = ReadInstallPath();
  if (path.empty()) {
    if (auto pending = ReadPendingAction()) path = pending->Path;
  }
  if (MarkActionStarted(TPendingKind::kUninstall, path, wizard_.ProgramGroup) &&
      ProcDlls(kStageUninstall)) {
    // uninst.idf and the setup copy it names stay until the records are gone, so that the
    // uninstall string can start an interrupted uninstallation again; they go last.
    DeleteInstallDirectory(*this, path);
    if (DelPath(*this, path)) {
      steps_->DeleteProgramGroup(*this);
      // Records that stay behind would make the next run find an installation that is gone.
      if (ClearRegistry(*this) && !Terminated()) {
        Success = DeleteUninstallFiles(path) && MarkActionFinished();
      }
    }
  }
  LogLine(" OUT procedure UNINSTALL");
}

// --- link lists ---------------------------------------------------------------------------

void SubtractLinks(std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = a.size(); i-- > 0;) {
    for (const std::string& entry : b) {
      if (a[i] == entry) {
        a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
}

void PrefixLinks(std::vector<std::string>& list, const std::string& install_path) {
  for (std::string& entry : list) entry = install_path + "\\" + entry;
}

}  // namespace vlm
