// The installation wizard TfmInstDlg as logic without widgets.
//
// Every control of the form is a plain field here (texts, check states, list items,
// visible flags) named after the control. A view copies the fields into its widgets, copies
// what the user typed or ticked back into them, and calls the handler of the event; after
// the handler it shows the fields again. The step machine, every check, the work trees and
// the start of the worker live here, so that the GUI, the unattended front end and the
// tests run the very same wizard.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "setup/catalogue/pending_action.h"
#include "setup/catalogue/tree_view.h"
#include "setup/engine/progress_thread.h"

namespace vlm {

class TArchiveSize;
class TEngineSteps;
class TSysNode;
class TSysTree;
class TWizardHost;

struct TButtonState {
  std::string Caption;
  bool Visible = true;
  bool Enabled = true;
};

struct TLabelState {
  std::string Caption;
  bool Visible = true;
};

struct TRadioGroupState {
  std::string Caption;
  std::vector<std::string> Items;
  int ItemIndex = 0;
  bool Visible = true;
};

struct TCheckBoxState {
  std::string Caption;
  bool Checked = true;
};

// The subsystem tree view's items, as the catalogue fills them. Version changes whenever the
// items change, so that a view knows when to rebuild its widget.
class TComponentTreeItems : public TTreeViewItems {
 public:
  struct Item {
    int Parent = kNoItem;
    std::string Text;
    TSysNode* Node = nullptr;
  };
  std::vector<Item> Items;
  int Version = 0;

  void BeginUpdate() override { ++updating_; }
  void EndUpdate() override;
  int AddChild(int parent, const std::string& text, TSysNode* node) override;
  void Clear();
  // The item that shows subsystem `number`, or kNoItem.
  int FindNumber(int32_t number) const;

 private:
  int updating_ = 0;
};

// Images of the subsystem tree (ImageList).
inline constexpr int kImageTicked = 0;
inline constexpr int kImageTickedGrey = 1;
inline constexpr int kImageEmpty = 2;

class TfmInstDlg {
 public:
  using StepsFactory = std::function<std::unique_ptr<TEngineSteps>()>;

  // Creation runs FormCreate: the definition file's keys are read and, in continuation
  // mode, the worker starts at once. `make_steps` gives the worker its engine steps.
  TfmInstDlg(TWizardHost& host, StepsFactory make_steps);
  // FormDestroy: releases the catalogue and the work trees; waits for a worker that is
  // still ending.
  virtual ~TfmInstDlg();
  TfmInstDlg(const TfmInstDlg&) = delete;
  TfmInstDlg& operator=(const TfmInstDlg&) = delete;

  // --- the fields the worker uses ----------------------------------------------------------
  TWizardFields Fields;
  int32_t& Mode = Fields.Mode;  // 0 install, 1 add/delete, 2 uninstall
  std::unique_ptr<TSysTree>& InstallTree = Fields.InstallTree;
  std::unique_ptr<TSysTree>& UninstallTree = Fields.UninstallTree;
  std::string& InstallPath = Fields.InstallPath;  // without trailing backslash
  std::string& ProgramGroup = Fields.ProgramGroup;
  int32_t& QuestionLevel = Fields.QuestionLevel;
  bool& Completed = Fields.Completed;
  bool& Cancelled = Fields.Cancelled;

  // --- the wizard's own state ----------------------------------------------------------------
  uint8_t Step = 1;
  std::string FullTypeCaption;
  std::unique_ptr<TArchiveSize> ArchiveSizes;
  std::unique_ptr<TSysTree> SysTree;
  std::unique_ptr<TSysTree> InstalledTree;
  TProgressThread* InstallThread = nullptr;  // while the worker runs
  bool FullInstall = true;
  int64_t InstalledSizeK = 0;
  bool OnlyNewDir = false;
  // The working directory's drive ("C:") when the wizard was created; empty when it had none.
  std::string WorkingDrive;
  // Whether the licence page has a text (Next then reads "I Agree").
  bool LicenceLoaded = false;
  // An action that never finished, found at step 1 (the worker finishes or repairs it): the
  // action page then offers only the uninstallation (an interrupted change, the change as
  // well), and a new installation into its directory and group asks nothing about them
  // (they are the interrupted action's own).
  std::optional<TPendingAction>& Interrupted = Fields.Interrupted;
  // True once the worker was started; Completed means something only then.
  bool WorkerStarted = false;
  bool Visible = false;
  bool Closed = false;

  // The choices that made the run, as answer-file keys of section "Wizard", kept for the
  // recording of the run (VLM_SAVEANSWERS).
  std::map<std::string, std::string> Choices;

  // --- controls ------------------------------------------------------------------------------
  std::string Caption;     // the window caption
  std::string ActivePage;  // "pgFirst", "pgLicense", ... ; empty at step 9
  std::string ImageFile;   // the logo file loaded into Image; empty: the LEFTLOGO picture
  TButtonState BtnPrev, BtnNext, BtnExit;
  TLabelState Label1, Label2, Label4, Label5, Label6, Label7, Label8;
  TLabelState Label9, Label10, Label11, Label12;  // company and URL labels with shadows
  TLabelState Label13, Label14, Label15;
  std::vector<std::string> LicenseMemo;
  TRadioGroupState TypeInstRadioGroup;
  TCheckBoxState CheckBox1;
  TLabelState GroupBox1;
  std::vector<std::string> Memo1;
  std::string EditSelDir;
  TButtonState BtnSelDir;
  TComponentTreeItems ComponentTree;
  int ComponentTreeSelected = TTreeViewItems::kNoItem;
  TLabelState GroupBox2;
  std::vector<std::string> DescrMemo;
  std::string edFolder;
  std::vector<std::string> FoldersListBox;  // kept sorted
  TLabelState UninstallLabel;
  TRadioGroupState ActRadioGroup;
  std::vector<std::string> LastMemo;

  // --- operations ----------------------------------------------------------------------------
  void SetStep(uint8_t step);
  void ShowStep();
  std::string RequiredSpace();
  // Free kilobytes of the drive of `path`; 0 when the query fails. Virtual so that tests
  // can give a disk of any size.
  virtual int64_t FreeSpaceK(const std::string& path);
  // The drive of the destination ("C:") whose free space counts; the destination itself
  // when it has no drive letter.
  std::string InstallDrive() const;
  bool CheckDestDir(const std::string& dir);
  // Virtual so that tests of the page flow can stop where the worker would start.
  virtual void StartInstallThread();
  void InstallThreadDone();
  // Closes the wizard (FormClose runs once).
  void Close();

  bool ReadInstalledSettings();
  // Step 1 with the mark of an interrupted action: an interrupted installation is installed
  // anew into its directory; an interrupted uninstallation is finished by the worker before
  // the installation asked for; both are removed instead in uninstall mode or when this
  // setup is the installation's own copy. False when there is no mark, or when it is a
  // change's: the installation's action page follows as usual, and the worker makes the
  // change again.
  bool TakeInterruptedAction();
  // At the start of the installation that follows an interrupted uninstallation, the run
  // may instead only finish that uninstallation, as setup UNINSTALL would: an answer file
  // that asks for the uninstallation takes this road.
  bool OffersFinishingUninstallation() const;
  void FinishUninstallationInstead();
  // The space an interrupted installation's files take in the destination: a repair
  // deletes them before it copies. 0 unless the destination is that installation's own.
  int64_t InterruptedTreeKilobytes();
  void GetInstalledNames(std::vector<std::string>& list);
  bool LoadLicence();
  void FillProgramFolders();
  void AddSubfolders(std::vector<std::string>& list_box, const std::string& path);
  void UpdateStepCaptions();
  void PrepareInstall();
  void ShowFinalMessage();

  // Whether `directory` / `group` are those of the interrupted installation found at step 1.
  bool IsInterruptedDirectory(const std::string& directory) const;
  bool IsInterruptedGroup(const std::string& group) const;

  // --- event handlers ------------------------------------------------------------------------
  void FormCreate();
  void FormClose();
  void BtnNextClick();
  void BtnPrevClick();
  void BtnExitClick();
  // The close box and Alt+F4: the same choice as Exit, so that the run ends as cancelled by
  // the user whichever way the user leaves. Nothing once the wizard has closed or the worker
  // runs.
  void FormCloseQuery();
  void BtnSelDirClick();
  void EditSelDirExit();
  void TypeInstRadioGroupClick();
  void ActRadioGroupClick();
  // A mouse click on `item`; `on_icon` tells whether it hit the item's check image (the
  // view's hit test). The click selects the item (its description shows); only a click on
  // the icon toggles.
  void ComponentTreeMouseDown(int item, bool on_icon);
  int ComponentTreeGetImageIndex(int item) const;
  int ComponentTreeGetSelectedIndex(int item) const { return ComponentTreeGetImageIndex(item); }
  void ComponentTreeChange(int item);
  void FoldersListBoxClick(int index);
  void edFolderChange();
  // Returns the address handed to the shell ("" when the label is empty).
  std::string Label12Click();

  // --- what a view does around a button click ----------------------------------------------
  // A click takes the focus from the box that had it first: the destination box and the
  // program-folder box hand over what the user typed in them (`edit_sel_dir`, `ed_folder`).
  void CommitEdits(const std::string& edit_sel_dir, const std::string& ed_folder);
  // Next as a click does it, the boxes' texts first: an empty destination box refuses to
  // give up the focus, and the click never happens.
  void NextClicked(const std::string& edit_sel_dir, const std::string& ed_folder);

 private:
  void ApplyEnglishTexts();
  void ReadParams();
  void NextStep1();
  void NextStep2();
  void NextStep3();
  void NextStep4();
  void NextStep5();
  void NextStep6();
  void NextStep7();
  void NextStep8();
  void RecordComponents();

  TWizardHost& host_;
  StepsFactory make_steps_;
  std::unique_ptr<TProgressThread> worker_;
  std::optional<int64_t> interrupted_tree_k_;
};

// The run's wizard (the run state's fmInstDlg); none outside a run.
TfmInstDlg* CurrentWizard();

}  // namespace vlm
