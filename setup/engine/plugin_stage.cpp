// The plug-in stage of the install worker and what follows it: the libraries' sequence,
// the removal of what they left incomplete (with the dependants the user gives up), and the
// roll-back of a failed plain installation.
#include <algorithm>
#include <atomic>
#include <set>

#include "platform/errors.h"
#include "platform/library.h"
#include "platform/message_box.h"
#include "platform/search_path.h"
#include "setup/catalogue/archive_list.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/directory_structure.h"
#include "setup/engine/progress_thread.h"
#include "setup/plugins/dll_loader.h"
#include "setup/plugins/plugin_text.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

// The class library's error for a run-time package that cannot be loaded.
class EPackageError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EPackageError"; }
};

// The libraries' callbacks carry no context: they reach the worker of the running stage.
std::atomic<TProgressThread*> g_stage_worker{nullptr};

VlmBool VLM_CALL StageProgress(int32_t position, const char* text, int32_t /*reserved*/) {
  TProgressThread* worker = g_stage_worker.load();
  if (!worker) return 1;
  return worker->ReportProgress(position, FromPluginText(text)) ? 1 : 0;
}

void VLM_CALL StageHideProgress() {
  if (TProgressThread* worker = g_stage_worker.load()) worker->HideProgress();
}

void VLM_CALL StageShowProgress() {
  if (TProgressThread* worker = g_stage_worker.load()) worker->ShowProgress();
}

bool HasSubsystems(const TSysTree* tree) { return tree && !tree->AllNodes.empty(); }

// The numbers of a "," list that NumberAt reads, as a set.
std::set<int32_t> NumbersOf(const std::string& list) {
  std::set<int32_t> numbers;
  for (int i = 1;; ++i) {
    const int32_t n = NumberAt(list, i);
    if (n < 0) break;
    numbers.insert(n);
  }
  return numbers;
}

// Appends to `list` the DependedBy numbers of `node` and its whole subtree that it does not
// hold yet, each once.
void AppendDependents(std::string& list, const TSysNode& node) {
  std::set<int32_t> held = NumbersOf(list);
  auto append_of = [&](const TSysNode& n) {
    for (std::string_view piece : SplitList(n.Info.DependedBy, ',')) {
      const std::string text = Trim(piece);
      if (text.empty()) continue;
      const int32_t number = NumberAt(text, 1);
      if (number < 0 || held.count(number)) continue;
      held.insert(number);
      if (!list.empty()) list += ",";
      list += std::to_string(number);
    }
  };
  append_of(node);
  node.ForEachPreOrder([&](const TSysNode& child) { append_of(child); });
}

// The whole subtree of a subsystem left incomplete is removed with it (its files go with
// the incomplete subtree), so nothing below it may count as installed, whatever a library
// marked there: it would be registered and get its shortcuts.
void DeselectBelowIncomplete(TCustomSysNode& parent) {
  for (int i = 0; i < parent.Count(); ++i) {
    TSysNode& node = *parent.Items(i);
    if (node.Info.Selected) {
      DeselectBelowIncomplete(node);
    } else {
      node.DeselectAll();
    }
  }
}

}  // namespace

TProgressThread* TProgressThread::Current() { return g_stage_worker.load(); }

// --- the loader slot ----------------------------------------------------------------------

void TProgressThread::SetLoader(std::unique_ptr<TCustomDLLLoader> loader) {
  std::lock_guard lock(loader_lock_);
  loader_ = std::move(loader);
  loader_ptr_.store(loader_.get());
}

std::unique_ptr<TCustomDLLLoader> TProgressThread::TakeLoader() {
  std::lock_guard lock(loader_lock_);
  loader_ptr_.store(nullptr);
  return std::move(loader_);
}

bool TProgressThread::LibrariesAsking() {
  std::lock_guard lock(loader_lock_);
  return loader_ && loader_->Asking.load();
}

void TProgressThread::SuspendLibraries() {
  std::lock_guard lock(loader_lock_);
  if (loader_) loader_->SuspendAll();
}

void TProgressThread::ResumeLibraries() {
  std::lock_guard lock(loader_lock_);
  if (loader_) loader_->ResumeAll();
}

// --- run-time package ---------------------------------------------------------------------

void TProgressThread::LoadRuntimePackage() {
  RuntimePackage = nullptr;
  const std::string found = platform::SearchPath("dremlift.bpl", "");
  if (found.empty()) return;
  RuntimePackage = platform::LoadLibrary(found);
  if (!RuntimePackage) {
    throw EPackageError("Can't load package " + found + ".\r\n" + platform::LibraryErrorText());
  }
}

void TProgressThread::UnloadRuntimePackage() {
  Dispatcher::Instance().Invoke([this] {
    if (RuntimePackage) platform::FreeLibrary(RuntimePackage);
    RuntimePackage = nullptr;
  });
}

// --- ProcDlls -----------------------------------------------------------------------------

bool TProgressThread::ProcDlls(int stage) {
  LogLine(" IN function PROCDLLS");
  bool result = false;
  LoadRuntimePackage();
  if (stage == kStageInstall) SnapshotTree = std::make_unique<TSysTree>();
  SetPosition(0);
  SetCaption("Загрузка необходимых библиотек", "loading of libraries");
  if (!CheckCancel()) {
    UnloadRuntimePackage();
    // The run was cancelled before the libraries came: it must not count as a success.
    Success = false;
    if (stage == kStageInstall) SnapshotTree.reset();
    LogLine(" OUT function PROCDLLS");
    return false;
  }

  TSysTree* tree = stage == kStageInstall ? wizard_.InstallTree.get() : wizard_.UninstallTree.get();
  std::unique_ptr<TCustomDLLLoader> made = MakeLoader ? MakeLoader() : std::make_unique<TDllLoader>();
  made->Tree = tree;
  if (stage == kStageInstall) wizard_.InstallTree->MergeInto(*SnapshotTree);
  made->OwnerWindow = nullptr;
  made->Path = wizard_.InstallPath;
  made->SetRegim(static_cast<uint8_t>(stage));
  made->QuestionsLevel = static_cast<uint8_t>(wizard_.QuestionLevel);
  made->ProgressCallBack = &StageProgress;
  made->LogCallBack = &SetupLogCallBack;
  made->HideProgressCallBack = &StageHideProgress;
  made->ShowProgressCallBack = &StageShowProgress;
  made->LogName = "setup";
  LogLine(" set loader params");
  TCustomDLLLoader& loader = *made;
  SetLoader(std::move(made));
  g_stage_worker.store(this);

  bool post_process = true;  // false on the cancelled paths
  auto cancelled = [&](bool abort_libraries) {
    if (CheckCancel()) return false;
    Success = false;
    result = false;
    post_process = false;
    if (abort_libraries) loader.Abort();
    return true;
  };
  auto finish_stage = [&] {
    g_stage_worker.store(nullptr);
    std::unique_ptr<TCustomDLLLoader> owned = TakeLoader();
    owned->UnloadDlls();
    owned.reset();
    UnloadRuntimePackage();
  };

  try {
    if (loader.LoadDlls() && !cancelled(false)) {
      bool skip_to_unload = false;
      if (loader.SetAll() == 1) {
        if (cancelled(false)) {
          skip_to_unload = true;
        } else {
          LogLine(" set params successful");
          HideProgress();
          Dispatcher::Instance().Invoke([&] {
            loader.Asking = true;
            try {
              loader.AskAll();
            } catch (...) {
              loader.Asking = false;
              throw;
            }
            loader.Asking = false;
          });
          ShowProgress();
          if (cancelled(true)) {
            skip_to_unload = true;
          } else {
            if (loader.AskResult == 1) {
              LogLine(" ask params successful");
              result = loader.PerformAll() == 1;
              if (cancelled(true)) {
                skip_to_unload = true;
              } else if (!result) {
                loader.Abort();
              }
            }
            if (!skip_to_unload) {
              if (auto* dll_loader = dynamic_cast<TDllLoader*>(&loader)) dll_loader->ReadBackTrees();
            }
          }
        }
      }
      if (!skip_to_unload) cancelled(false);
    }
  } catch (...) {
    finish_stage();
    if (stage == kStageInstall) SnapshotTree.reset();
    LogLine(" OUT function PROCDLLS");
    throw;
  }
  finish_stage();

  if (post_process && stage == kStageInstall) {
    if (result || wizard_.Mode != kModeInstall) {
      DelNotSetSystems();
    } else {
      RollBackInstall();
    }
  }
  if (stage == kStageInstall) SnapshotTree.reset();
  LogLine(" OUT function PROCDLLS");
  return result;
}

// --- after an install stage ---------------------------------------------------------------

void TProgressThread::DelNotSetSystems() {
  LogLine(" IN procedure DELNOTSETSYSTEMS");
  NotSetTree = std::make_unique<TSysTree>();
  LogLine(" got not set systems");
  CheckDependents();
  if (!CheckCancel()) {
    NotSetTree.reset();
    return;
  }
  if (HasSubsystems(NotSetTree.get())) {
    SetCaption("Удаление неустановившихся систем", "Deleting of the unstready subsystems");
    NotSetTree->DeselectAll();
    NotSetTree->CollectLinks(RemovedMenuLinks, 0);
    NotSetTree->CollectLinks(RemovedDesktopLinks, 1);
    RemovalArchives = std::make_unique<TArchiveList>();
    NotSetTree->CollectArchives(*RemovalArchives, 0);
    DelCompFiles(*this);
    RemovalArchives.reset();
  }
  NotSetTree.reset();
  if (!CheckCancel()) return;
  LogLine(" got not set systems");
  // The uninstall tree keeps its common ancestors set: only the nodes marked for removal
  // (clear) are removed. Clearing the whole tree here would remove the ancestors too.
  if (HasSubsystems(wizard_.UninstallTree.get())) {
    DelComp();
    if (!CheckCancel()) return;
  }
  LogLine(" OUT procedure DELNOTSETSYSTEMS");
}

void TProgressThread::CheckDependents() {
  if (!CheckCancel() || !HasSubsystems(wizard_.InstallTree.get())) return;
  TSysTree& install = *wizard_.InstallTree;
  install.CopyUnselectedTo(*NotSetTree);
  if (!HasSubsystems(NotSetTree.get())) return;
  DeselectBelowIncomplete(install);
  install.DeleteUnselected(false);
  std::string dependents = NotSetTree->DependentsText();
  if (dependents.empty()) return;
  for (int i = 1;; ++i) {
    const int32_t number = NumberAt(dependents, i);
    if (number < 0) break;
    if (!CheckCancel()) return;
    TSysNode* node = install.FindInSubtree(number);
    if (!node || !node->Info.Selected) continue;
    const std::string& name = node->Info.ShortName;
    const int answer = BilingualMessageBox(
        "Подсистема " + name + "\r\n возможно не будет работать.\r\nУдалить подсистему?",
        "Subsystem " + name + "\r\n will not be possible to work.\r\nTo remove subsystem?",
        Run().QuestionCaption,
        platform::kMbTaskModal | platform::kMbIconQuestion | platform::kMbYesNo);
    if (answer != platform::kIdYes) continue;
    TSysTree path;
    TSysNode* copy = node->CopyWithAncestors(path);
    // Only the dependant and what hangs below it are to be removed; the copies of its
    // ancestors stay set, so that merging them does not mark installed parents for removal.
    copy->Info.Selected = false;
    copy->Info.FullySelected = false;
    copy->DeselectAll();
    path.RecomputeFullySelected();
    path.MergeInto(*wizard_.UninstallTree);
    path.CollectLinks(RemovedMenuLinks, 0);
    path.CollectLinks(RemovedDesktopLinks, 1);
    // The dependant is being removed: it must not be registered as installed either.
    node->Info.Selected = false;
    node->Info.FullySelected = false;
    node->DeselectAll();
    install.RecomputeFullySelected();
    AppendDependents(dependents, *node);
  }
}

void TProgressThread::RollBackInstall() {
  TSysTree& install = *wizard_.InstallTree;
  TSysTree& uninstall = *wizard_.UninstallTree;
  uninstall.Clear();
  if (SnapshotTree) SnapshotTree->DeleteUnselected(true);
  install.DeleteUnselected(true);
  install.KeepCommonWith(SnapshotTree.get());
  install.MergeInto(uninstall);
  Uninstall();
  Success = false;
}

}  // namespace vlm
