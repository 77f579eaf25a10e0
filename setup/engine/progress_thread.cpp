// The install worker's thread, progress record, hand-overs and step sequences.
#include "setup/engine/progress_thread.h"

#include <algorithm>

#include "platform/directories.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/registry/registry.h"
#include "platform/search_path.h"
#include "setup/catalogue/archive_list.h"
#include "setup/catalogue/installed_records.h"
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
    NoteWhatIsAsked();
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
  bool done = false;
  switch (wizard_.Mode) {
    case kModeInstall:
      done = HasSubsystems(wizard_.InstallTree.get()) && Success && !cancelled;
      break;
    case kModeAddDelete:
    case kModeUninstall:
      done = Success && !cancelled;
      break;
    default:
      break;
  }
  // A continuation after the 9x restart finishes the mark the first run left.
  if (own_mark_ || (done && Run().ContinueMode && Run().InstallTypeSet)) {
    if (done) {
      // Until its mark is gone the action is not over: the next run would repair it.
      FlushRecords();
      if (!FinishMark()) done = false;
    } else if (!machine_changed_) {
      ReleaseMark();
    } else {
      SayWhatStays();
    }
  }
  wizard_.Completed = done;
  if (wizard_.Mode == kModeUninstall && done) MarkUninstalled();
  if (done) CheckWhatIsDone();
}

// --- the mark and what the run was asked for ----------------------------------------------

namespace {

std::string WithoutBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  return !a.empty() && platform::EqualNames(WithoutBackslash(a), WithoutBackslash(b));
}

// The short names of the nodes still to process (Selected clear).
std::vector<std::string> NamesToProcess(const TSysTree* tree) {
  std::vector<std::string> names;
  if (tree) tree->CollectUnselectedNames(names);
  return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& held) {
    return platform::EqualNames(held, name);
  });
}

}  // namespace

bool TProgressThread::StartMark(const TPendingAction& action) {
  if (!own_mark_) prior_mark_ = ReadPendingAction();
  if (!MarkActionStarted(action)) return false;
  own_mark_ = true;
  return true;
}

bool TProgressThread::FinishMark() {
  if (!MarkActionFinished()) return false;
  own_mark_ = false;
  return true;
}

void TProgressThread::ReleaseMark() {
  own_mark_ = false;
  if (prior_mark_) {
    LogLine(" nothing was changed: the mark of the interrupted action is put back");
    if (!WritePendingAction(*prior_mark_)) LogLine(" the mark cannot be put back");
    return;
  }
  LogLine(" nothing was changed: the mark is cleared");
  if (!ClearPendingAction()) LogLine(" the mark cannot be cleared");
}

void TProgressThread::SayWhatStays() {
  const std::optional<TPendingAction> mark = ReadPendingAction();
  if (!mark) return;
  std::string stays;
  auto add = [&stays](const std::string& what) { stays += (stays.empty() ? "" : ", ") + what; };
  if (platform::DirectoryExists(mark->Path)) add("the directory " + mark->Path);
  try {
    auto registry = platform::OpenMachineRegistry();
    if (registry->KeyExists(platform::RegRoot::kLocalMachine, kVelmoraKey)) add("its registry records");
  } catch (const std::exception&) {
  }
  add("the mark of the unfinished action");
  const std::string what = std::string(PendingKindName(mark->Action));
  LogLine(" the " + what + " in " + mark->Path + " did not finish; what stays: " + stays);
  switch (mark->Action) {
    case TPendingKind::kInstall:
      LogLine(" setup run again the same way installs it anew and finishes it; setup UNINSTALL "
              "removes it");
      break;
    case TPendingKind::kChange:
      LogLine(" the same change run again finishes it; setup UNINSTALL removes the installation");
      break;
    case TPendingKind::kUninstall:
      LogLine(" the uninstallation run again (the uninstall string, or setup UNINSTALL) "
              "finishes it");
      break;
  }
}

bool TProgressThread::InterruptedIs(TPendingKind kind) const {
  return wizard_.Interrupted && wizard_.Interrupted->Action == kind;
}

void TProgressThread::NoteWhatIsAsked() {
  asked_install_ = NamesToProcess(wizard_.InstallTree.get());
  asked_remove_ = NamesToProcess(wizard_.UninstallTree.get());
  wizard_.LeftOut.clear();
}

void TProgressThread::CheckWhatIsDone() {
  // Only a registered installation records what it holds.
  if (!Run().InstallTypeSet) return;
  const std::vector<std::string> installed = ReadInstalledNames();
  for (const std::string& name : asked_install_) {
    if (Holds(installed, name) || Holds(wizard_.LeftOut, name)) continue;
    LogLine(" subsystem " + name + " was asked for and is not installed");
    wizard_.LeftOut.push_back(name);
  }
  for (const std::string& name : asked_remove_) {
    if (!Holds(installed, name) || Holds(wizard_.LeftOut, name)) continue;
    LogLine(" subsystem " + name + " was to be removed and is still installed");
    wizard_.LeftOut.push_back(name);
  }
}

void TProgressThread::LeaveOutMissingLibraries() {
  TSysTree* tree = wizard_.UninstallTree.get();
  if (!tree) return;
  const std::vector<std::string> directories = platform::LibrarySearchDirectories();
  for (int i = 0; i < tree->Count(); ++i) {
    TSysNode& node = *tree->Items(i);
    const std::string& library = node.Info.Library;
    if (library.empty() || !platform::SearchPath(library, ".DLL", &directories).empty()) continue;
    LogLine(" library " + library + " of " + node.Info.ShortName +
            " is gone with the interrupted installation's files: its uninstall stage cannot "
            "run any more, the uninstallation goes on without it");
    node.Info.Library.clear();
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
  const bool registered = Run().InstallTypeSet;
  if (registered && InterruptedIs(TPendingKind::kUninstall)) {
    if (!FinishInterruptedUninstallation()) {
      LogLine(" OUT procedure INSTALL");
      return;
    }
    // The finished uninstallation kept the files the user made there; emptying the
    // directory for the new installation is the user's to allow.
    if (platform::DirectoryExists(wizard_.InstallPath) && wizard_.ConfirmDirectory &&
        !wizard_.ConfirmDirectory(wizard_.InstallPath)) {
      LogLine(" OUT procedure INSTALL");
      return;
    }
  }
  // A registered installation leaves its mark before it changes anything, so that a run
  // that dies half-way is repaired by the next one instead of taken for an installation.
  if (registered && !StartMark({TPendingKind::kInstall, WithoutBackslash(wizard_.InstallPath),
                                wizard_.ProgramGroup, Run().SystemName})) {
    LogLine(" OUT procedure INSTALL");
    return;
  }
  RemoveUninstallerTemporary();
  const bool existed = platform::DirectoryExists(wizard_.InstallPath);
  machine_changed_ = true;
  if (MakeDirStruct(*this, wizard_.InstallPath) && ExtractComponentsFiles(*this)) {
    if (!registered) {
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
  } else if (!existed && !platform::DirectoryExists(wizard_.InstallPath)) {
    // A directory that could not be made: nothing of the installation is there.
    machine_changed_ = false;
  }
  LogLine(" OUT procedure INSTALL");
}

bool TProgressThread::FinishInterruptedUninstallation() {
  const TPendingAction interrupted = *wizard_.Interrupted;
  LogLine(" the interrupted uninstallation in " + interrupted.Path +
          " is finished before the installation");
  // What the records still hold is what the libraries may have to remove.
  auto catalogue = std::make_unique<TSysTree>();
  auto to_remove = std::make_unique<TSysTree>();
  if (Run().SetupIDF && catalogue->LoadTree(Run().SetupIDF)) {
    catalogue->SelectAll();
    catalogue->DeselectNotInstalled(ReadInstalledNames());
    catalogue->CopySelected(*to_remove);
    to_remove->RestrictDependencies();
    to_remove->DeselectAll();
  }
  std::swap(wizard_.UninstallTree, to_remove);
  std::string path = interrupted.Path, group = interrupted.ProgramGroup;
  std::swap(wizard_.InstallPath, path);
  std::swap(wizard_.ProgramGroup, group);
  finishing_uninstall_ = true;
  Uninstall();
  finishing_uninstall_ = false;
  std::swap(wizard_.UninstallTree, to_remove);
  std::swap(wizard_.InstallPath, path);
  std::swap(wizard_.ProgramGroup, group);
  const bool finished = Success;
  Success = false;
  if (!finished) return false;
  wizard_.Interrupted.reset();
  prior_mark_.reset();
  // The installation starts from a new tree: the libraries of the removal saw the tree
  // with the stage's own marks.
  return true;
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
  if (Run().InstallTypeSet &&
      !StartMark({TPendingKind::kChange, WithoutBackslash(wizard_.InstallPath),
                  wizard_.ProgramGroup, Run().SystemName})) {
    return;
  }
  // An interrupted change may have counted an archive's users in uninst.inf and died before
  // its record of subsystems said so; the record is what the change is made against.
  if (InterruptedIs(TPendingKind::kChange)) ReconcileUsesCounts(*this);
  if (AddComp() && DelComp()) Success = true;
  // The entry's size follows what the change added or removed, whatever its outcome; also
  // when this run only finishes an interrupted change, whose own run died before it could
  // say so and left nothing for this one to change.
  if (Run().InstallTypeSet && (machine_changed_ || InterruptedIs(TPendingKind::kChange))) {
    UpdateEstimatedSize(wizard_.InstallPath);
  }
}

bool TProgressThread::AddComp() {
  LogLine(" IN function ADDCOMP");
  bool result = false;
  if (!HasSubsystems(wizard_.InstallTree.get())) {
    result = true;
  } else {
    if (!steps_->FindReqFiles(*this)) return false;
    wizard_.InstallTree->SnapshotSelection();
    machine_changed_ = true;
    if (ExtractComponentsFiles(*this)) {
      std::vector<std::string> menu_before, desktop_before;
      CollectBothLinks(menu_before, desktop_before);
      LogLine(" adding components");
      RemovedMenuLinks.clear();
      RemovedDesktopLinks.clear();
      if (ProcDlls(kStageInstall)) {
        // The record of subsystems comes last: a change that dies before it is made again
        // by the same change, shortcuts included.
        KeepLinksOfCompleted(menu_before, desktop_before);
        const bool links = steps_->MakePrgGrpHolder(*this, desktop_before, menu_before);
        result = AddDelRegComp(*this, kRegisterComponents) && links;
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
    machine_changed_ = true;
    if (ProcDlls(kStageUninstall)) {
      // The shortcuts and the files go before the record of subsystems: a removal that dies
      // half-way still finds them recorded, and the same change removes them again.
      PrefixLinks(menu, wizard_.InstallPath);
      PrefixLinks(desktop, wizard_.InstallPath);
      steps_->DelPrgGrpHolder(*this, desktop, menu);
      const bool files_ok = DelCompFiles(*this);
      const bool unregistered = files_ok && AddDelRegComp(*this, kUnregisterComponents);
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
  const std::optional<TPendingAction>& interrupted = wizard_.Interrupted;
  // The registry names the directory; when an interrupted uninstallation got as far as
  // clearing the registry, its mark still does.
  std::string path = ReadInstallPath();
  if (path.empty() && interrupted) path = interrupted->Path;
  if (path.empty()) {
    if (auto pending = ReadPendingAction()) path = pending->Path;
  }
  path = WithoutBackslash(path);
  const bool continues = interrupted && SameDirectory(interrupted->Path, path);
  // A directory made afresh by an installation that never completed, or by the one this run
  // rolls back, holds nothing but the installation's own files.
  const bool all_ours = (wizard_.Mode == kModeInstall && !finishing_uninstall_) ||
                        (continues && interrupted->Action == TPendingKind::kInstall);
  TPendingAction mark{TPendingKind::kUninstall, path, wizard_.ProgramGroup, Run().SystemName};
  mark.LibrariesDone = continues && interrupted->Action == TPendingKind::kUninstall &&
                       interrupted->LibrariesDone;
  if (StartMark(mark)) {
    machine_changed_ = true;
    bool libraries = true;
    if (mark.LibrariesDone) {
      LogLine(" the libraries ran their uninstall stage before the interruption: the "
              "uninstallation goes on without them");
    } else {
      if (continues) LeaveOutMissingLibraries();
      libraries = ProcDlls(kStageUninstall);
      if (libraries) {
        // From here on the libraries may go with the directory; a run that finishes this
        // uninstallation must not look for them.
        mark.LibrariesDone = true;
        if (!WritePendingAction(mark)) LogLine(" the mark cannot be written");
      }
    }
    if (libraries) {
      // uninst.idf and the setup copy it names stay until the records are gone, so that the
      // uninstall string can start an interrupted uninstallation again; they go last.
      const bool complete = DeleteInstallDirectory(*this, path, all_ours);
      RemoveUninstallerTemporary();
      if (DelPath(*this, path)) {
        steps_->DeleteProgramGroup(*this);
        // Records that stay behind would make the next run find an installation that is
        // gone.
        if (ClearRegistry(*this) && !Terminated()) {
          // Before the last files go: a power loss must not bring the records back without
          // them.
          FlushRecords();
          if (!complete) {
            LogLine(" the uninstallation is incomplete: the files named above stay, with the "
                    "mark; the uninstallation run again removes them");
          } else if (!DeleteUninstallFiles(path)) {
            LogLine(" " + path + "\\uninst.idf cannot be deleted");
          } else if (RunsAsInstalledCopy(path)) {
            // The uninstaller that started the installation's own copy removes the copy
            // (which cannot delete itself while it runs), then the entry, then the mark:
            // killed before that, the next run still finds the uninstallation unfinished.
            LogLine(" the uninstaller that started this copy removes it, the uninstall entry "
                    "and the mark");
            own_mark_ = false;
            Success = true;
          } else {
            RemoveUninstallEntries(path + "\\uninst.idf");
            Success = FinishMark();
          }
        }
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
