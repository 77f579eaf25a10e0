// The install worker: one thread that carries out an installation, a continuation after a
// restart, an add/delete or an uninstallation, step by step.
//
// The worker never touches a window. It meets the window thread in three ways only:
//  - its progress record (Position, Caption), guarded by ProgressLock and copied by the
//    progress window on its timer;
//  - hand-overs: every window task (the progress window, message boxes, the libraries'
//    questions, dialogs, program-group tasks, the environment broadcast) is posted to the
//    window thread through the Dispatcher and the worker blocks until it has run; the
//    window thread serves them from its loop and from every wait of its own (WaitFor);
//  - the wizard's fields (TWizardFields), which the window thread fills before Resume and
//    reads only after the end notification.
//
// Cancel is the terminate request: from then on ReportProgress answers false and each step
// stops at its next checkpoint. Pausing is cooperative: the Cancel handler closes the pause
// gate, which the worker passes at every progress report, at every plug-in progress call
// and at every block the extractor reads; the worker waits there, holding no lock, until
// the gate opens again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/library.h"
#include "platform/system_info.h"
#include "setup/catalogue/pending_action.h"
#include "setup/startup/front_end.h"

namespace vlm {

class TArchiveList;
class TCustomDLLLoader;
class TEngineSteps;
class TSetupUnZip;
class TSysTree;

// Run kinds of TWizardFields::Mode.
inline constexpr int32_t kModeInstall = 0;
inline constexpr int32_t kModeAddDelete = 1;
inline constexpr int32_t kModeUninstall = 2;

// Plug-in stages of ProcDlls (the loader's Regim).
inline constexpr int kStageInstall = 1;
inline constexpr int kStageUninstall = 2;

// The wizard's fields that the worker uses. The wizard owns them (and the two work trees)
// and leaves them alone between Resume and the end notification.
struct TWizardFields {
  int32_t Mode = kModeInstall;
  // In a work tree a clear Selected marks a subsystem still to be processed.
  std::unique_ptr<TSysTree> InstallTree;    // to install or to add
  std::unique_ptr<TSysTree> UninstallTree;  // to remove; empty in a plain installation
  std::string InstallPath;                  // no trailing backslash
  std::string ProgramGroup;
  int32_t QuestionLevel = 2;  // 1: default parameters, 2: detailed questions
  bool Completed = false;     // written by the worker only (SetResult)
  // The user cancelled: the wizard's Exit before the worker, or the worker's Cancel (then
  // written by the worker only, in SetResult).
  bool Cancelled = false;
  // The mark of an interrupted action that this run finishes or repairs (found by the
  // wizard at step 1); none otherwise.
  std::optional<TPendingAction> Interrupted;
  // The short names of the subsystems the run was asked to install or remove and did not
  // (written by the worker, in SetResult): the run is then not done, whatever Completed
  // shows.
  std::vector<std::string> LeftOut;
  // Asks whether an existing destination may be emptied (the wizard's own question); the
  // worker asks it when a directory is still there after it finished an interrupted
  // uninstallation (files the user made, which that kept). None: it may.
  std::function<bool(const std::string&)> ConfirmDirectory;

  TWizardFields();
  ~TWizardFields();
  TWizardFields(const TWizardFields&) = delete;
  TWizardFields& operator=(const TWizardFields&) = delete;
};

// The pause gate of the cooperative pause. Pass() blocks while the gate is closed; on the
// window thread it never blocks, because the window thread is the one that opens it (a
// library may call the progress callback from its questions, which run there).
class TPauseGate {
 public:
  void Close();
  void Open();
  bool IsClosed() const;
  void Pass();

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool closed_ = false;
};

class TProgressThread : public ProgressSource {
 public:
  // `steps` carries the program-group, continuation and file-check steps (engine_steps.h);
  // it must not be null.
  TProgressThread(TWizardFields& wizard, std::unique_ptr<TEngineSteps> steps);
  ~TProgressThread() override;
  TProgressThread(const TProgressThread&) = delete;
  TProgressThread& operator=(const TProgressThread&) = delete;

  // --- the thread ----------------------------------------------------------------------
  // Created suspended; Resume starts Execute on a new thread. With FreeOnTerminate the
  // object deletes itself after the end notification; the creator must not touch it after
  // Resume then.
  bool FreeOnTerminate = false;
  // The end notification: runs on the window thread after Execute has returned.
  std::function<void(TProgressThread&)> OnTerminate;
  void Resume();
  // The terminate request (Cancel). Any thread.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  // True once Execute and the end notification have run.
  bool Finished() const { return finished_.load(); }
  // Window thread: waits for the end, serving hand-overs meanwhile. Not with FreeOnTerminate.
  void WaitFor();

  // Makes the loader of a plug-in stage. The default makes the plug-in loader TDllLoader;
  // tests put a double here.
  std::function<std::unique_ptr<TCustomDLLLoader>()> MakeLoader;

  // --- the worker's fields, in the order of its record ----------------------------------
  platform::OsVersionInfo OsVersion;  // filled by RegisterComponentPath
  bool RebootPending = false;
  std::unique_ptr<TSysTree> NotSetTree;    // only inside DelNotSetSystems
  std::unique_ptr<TSysTree> SnapshotTree;  // only inside an install-stage ProcDlls
  std::unique_ptr<TSetupUnZip> Extractor;  // from InitProgress to DoneProgress
  bool Success = false;
  std::unique_ptr<TArchiveList> RemovalArchives;  // the input of DelCompFiles
  std::string SearchReport;
  uint8_t SearchAnswer = 0;
  // Links of the subsystems DelNotSetSystems gave up in this run (the incomplete ones and
  // the dependants the user chose to remove): they get no shortcuts, though some of them
  // have left InstallTree and so never show up among the links "after".
  std::vector<std::string> RemovedMenuLinks;
  std::vector<std::string> RemovedDesktopLinks;
  platform::ModuleHandle RuntimePackage = nullptr;

  TWizardFields& Wizard() { return wizard_; }
  TEngineSteps& Steps() { return *steps_; }

  // --- progress record -------------------------------------------------------------------
  // Passes the pause gate, then sets Position and Caption under ProgressLock (and stops at
  // the test hold when one is set, progress_hold.h). True while the run has not been asked
  // to terminate.
  bool ReportProgress(int32_t position, const std::string& caption);
  // The cancel check of the steps: ReportProgress with the current position and caption.
  bool CheckCancel();
  int32_t Position() const;
  std::string Caption() const;
  void SetPosition(int32_t position);
  void AddPosition(int32_t delta);
  void SetCaption(const std::string& caption);
  // Sets the caption of the run's language (Language 0 or 1); any other Language leaves it.
  void SetCaption(const std::string& russian, const std::string& english);

  // --- ProgressSource (the progress window's side) ---------------------------------------
  void ReadProgress(int32_t& position, std::string& caption) override;
  void PauseWorker() override { gate_.Close(); }
  void ResumeWorker() override { gate_.Open(); }
  void RequestCancel() override { Terminate(); }
  bool LibrariesAsking() override;
  void SuspendLibraries() override;
  void ResumeLibraries() override;
  TPauseGate& PauseGate() { return gate_; }

  // --- hand-overs to the window thread ----------------------------------------------------
  void InitProgress();
  void HideProgress();
  void ShowProgress();
  void DoneProgress();
  void UnloadRuntimePackage();

  // --- sequences --------------------------------------------------------------------------
  void Execute();
  void ExternalPerform();
  void Install();
  // The deployment command that finds an interrupted uninstallation: that uninstallation
  // is carried to its end first, then the installation asked for follows. False when it
  // could not be finished.
  bool FinishInterruptedUninstallation();
  void InstallContinue();
  void ChangeComponents();
  bool AddComp();
  // Removes the subsystems of UninstallTree at most once per run; later calls return the
  // first call's result.
  bool DelComp();
  void Uninstall();
  void SetResult();

  // --- the plug-in stage and what follows it -----------------------------------------------
  bool ProcDlls(int stage);
  void LoadRuntimePackage();
  void DelNotSetSystems();
  void CheckDependents();
  void RollBackInstall();

  // The loader of the running plug-in stage, or none. Guarded, so that the Cancel handler
  // never uses a loader that is being freed.
  void SetLoader(std::unique_ptr<TCustomDLLLoader> loader);
  std::unique_ptr<TCustomDLLLoader> TakeLoader();
  TCustomDLLLoader* Loader() const { return loader_ptr_.load(); }

  // The worker whose plug-in stage runs now: the libraries' callbacks carry no context.
  static TProgressThread* Current();

 private:
  void ThreadMain();
  void CollectBothLinks(std::vector<std::string>& menu, std::vector<std::string>& desktop);
  // The mark of this run's action, written before its first change (false after a message:
  // the action does not start); cleared when the action completed.
  bool StartMark(const TPendingAction& action);
  bool FinishMark();
  // A run that changed nothing leaves the machine as it found it: the mark it found back, or
  // none.
  void ReleaseMark();
  // After a run that stopped half-way: the log says what stays and how to finish it.
  void SayWhatStays();
  bool InterruptedIs(TPendingKind kind) const;
  // Libraries of the uninstall tree that cannot be found any more are left out of the
  // stage, each with a log line.
  void LeaveOutMissingLibraries();
  // The names the run was asked to install and to remove, taken before the steps.
  void NoteWhatIsAsked();
  void CheckWhatIsDone();
  // Leaves in the lists "before" the links of the subsystems completed in this run, with
  // absolute targets: drops those still to do and those given up after the stage.
  void KeepLinksOfCompleted(std::vector<std::string>& menu_before,
                            std::vector<std::string>& desktop_before);

  TWizardFields& wizard_;
  std::unique_ptr<TEngineSteps> steps_;

  mutable std::mutex progress_lock_;  // ProgressLock: Position and Caption only
  int32_t position_ = 0;
  std::string caption_;

  std::mutex loader_lock_;  // held while the loader is swapped or used by the Cancel handler
  std::unique_ptr<TCustomDLLLoader> loader_;
  std::atomic<TCustomDLLLoader*> loader_ptr_{nullptr};

  TPauseGate gate_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::optional<bool> del_comp_result_;
  bool progress_created_ = false;
  // The run has made its first change to the machine.
  bool machine_changed_ = false;
  // This run's mark is on the machine; the one it found there before, if any.
  bool own_mark_ = false;
  std::optional<TPendingAction> prior_mark_;
  // Uninstall runs for FinishInterruptedUninstallation.
  bool finishing_uninstall_ = false;
  std::vector<std::string> asked_install_, asked_remove_;
  std::thread thread_;
};

// Link lists of the sequences. SubtractLinks deletes from `a`, last entry first, every
// entry equal (case-sensitively) to some entry of `b`. PrefixLinks puts the installation
// directory and a backslash in front of each entry, making its target absolute.
void SubtractLinks(std::vector<std::string>& a, const std::vector<std::string>& b);
void PrefixLinks(std::vector<std::string>& list, const std::string& install_path);

}  // namespace vlm
