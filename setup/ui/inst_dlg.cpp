// The wizard's pages and navigation: Next and Back of every step, the destination and space
// checks, the subsystem tree page, the program-group page and the start of the worker.
#include "setup/ui/inst_dlg.h"

#include <cmath>

#include "platform/directories.h"
#include "platform/drives.h"
#include "platform/find.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "setup/catalogue/archive_size.h"
#include "setup/catalogue/pending_action.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/engine_steps.h"
#include "setup/engine/registry_records.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "setup/ui/wizard_host.h"

namespace vlm {
namespace {

// Takes off one backslash, also from a root: "C:\" becomes "C:", a form that CheckDestDir
// recognises as a root as well.
std::string WithoutBackslash(std::string text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

int Ask(const std::string& russian, const std::string& english, uint32_t flags) {
  return BilingualMessageBox(russian, english, Run().QuestionCaption, flags);
}

// The text formatted with one %s, as the format routine of the class library does it.
std::string FormatOne(const std::string& format, const std::string& value) {
  std::string out = format;
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

void NotEnoughSpace() {
  Ask("Недостаточно места на диске", "There is not enough place on the disk",
      platform::kMbTaskModal | platform::kMbIconError);
}

// The drive a destination names (Q: of Q:\Velmora) when the machine has no such
// drive; "" when it has, or when the path names no drive letter. Its free space would read
// as 0 and the user be told the disk is full.
std::string MissingDrive(const std::string& path) {
  // A path without a drive letter, such as a network path, gives "" and is not held back by this
  // check.
  if (path.size() < 2 || path[1] != ':') return "";
  const std::string drive = path.substr(0, 2);
  return platform::GetDriveType(drive + "\\") == platform::DriveType::kNoRootDir ? drive : "";
}

TfmInstDlg* g_current = nullptr;

}  // namespace

TfmInstDlg* CurrentWizard() { return g_current; }

// --- the tree view's items ---------------------------------------------------------------------

void TComponentTreeItems::EndUpdate() {
  if (updating_ > 0) --updating_;
  ++Version;
}

// The returned index is the item's place in Items, for use as the parent of later items. Items are
// appended at the end, so it holds until Clear.
int TComponentTreeItems::AddChild(int parent, const std::string& text, TSysNode* node) {
  Items.push_back(Item{parent, text, node});
  if (updating_ == 0) ++Version;
  return static_cast<int>(Items.size()) - 1;
}

void TComponentTreeItems::Clear() {
  Items.clear();
  ++Version;
}

int TComponentTreeItems::FindNumber(int32_t number) const {
  // Items without a node are passed over; when numbers repeat, the first item wins.
  for (size_t i = 0; i < Items.size(); ++i) {
    if (Items[i].Node && Items[i].Node->Info.Number == number) return static_cast<int>(i);
  }
  return kNoItem;
}

// --- steps ---------------------------------------------------------------------------------------

void TfmInstDlg::SetStep(uint8_t step) {
  Step = step;
  ShowStep();
}

// The table is indexed by Step, so its order must follow the step numbers. Steps 4 and 7 share the
// component page. Step 9 has no page: entering it starts the worker, so the trees and settings
// must be complete before SetStep(9) is called.
void TfmInstDlg::ShowStep() {
  UpdateStepCaptions();
  static const char* const kPages[] = {"",          "pgFirst",  "pgLicense", "pgTypeInst", "pgSelComp",
                                       "pgProgGrp", "pgAction", "pgSelComp", "pgLast"};
  if (Step == 9) {
    ActivePage.clear();
    StartInstallThread();
  } else if (Step >= 1 && Step <= 8) {
    ActivePage = kPages[Step];
  }
}

// Returns kilobytes as text, ready for a label; callers that compare turn it back into a number.
// Without a tree or archive sizes the archives count as 0.
std::string TfmInstDlg::RequiredSpace() {
  int64_t kilobytes = 0;
  if (SysTree && ArchiveSizes) kilobytes = RequiredKilobytes(*SysTree, *ArchiveSizes);
  // For a change this leaves the net need: with 500 K installed and 620 K ticked the result is
  // 120, and with 400 K ticked it is -100, which is returned as "0". In an installation
  // InstalledSizeK is 0, as set by NextStep1.
  kilobytes -= InstalledSizeK;
  // A registered installation also copies setup, its definition and the uninstaller: on a
  // disk with room for the archives alone those copies would fail at the very end.
  if (Mode == kModeInstall && Run().InstallTypeSet) {
    // A repair copies them again into the directory it empties first.
    const bool afresh = IsInterruptedDirectory(InstallPath);
    kilobytes += RequiredKilobytes(UninstallCopyBytes(InstallPath, afresh));
  }
  // What the repair needs beyond the files it deletes or replaces.
  if (Mode == kModeInstall) kilobytes -= InterruptedTreeKilobytes();
  return kilobytes < 0 ? "0" : std::to_string(kilobytes);
}

// Kilobytes held by the files of the interrupted installation, which the repair frees or
// overwrites. The result is 0 unless the current InstallPath is that very directory, so choosing
// another destination drops the allowance.
int64_t TfmInstDlg::InterruptedTreeKilobytes() {
  if (!Interrupted || Interrupted->Action != TPendingKind::kInstall ||
      !IsInterruptedDirectory(InstallPath)) {
    return 0;
  }
  // The tree is walked once and its sum kept, because RequiredSpace runs again at each click on a
  // tick.
  if (!interrupted_tree_k_) {
    int64_t bytes = 0;
    // A list of directories still to visit replaces recursion, so a deep tree does not use up the
    // stack.
    std::vector<std::string> pending{Interrupted->Path};
    while (!pending.empty()) {
      const std::string directory = pending.back();
      pending.pop_back();
      platform::FileFinder finder;
      platform::FindData data;
      for (bool more = finder.First(directory + "\\*.*", platform::kAttrAnyFile, &data); more;
           more = finder.Next(&data)) {
        // Following these two entries would visit the same directories again without end.
        if (data.name == "." || data.name == "..") continue;
        if (data.attributes & platform::kAttrDirectory) {
          pending.push_back(directory + "\\" + data.name);
        } else {
          bytes += data.size;
        }
      }
    }
    // The division rounds down, so the allowance is not larger than the files themselves.
    interrupted_tree_k_ = bytes / 1024;
  }
  return *interrupted_tree_k_;
}

std::string TfmInstDlg::InstallDrive() const {
  // The directory itself need not exist yet, and Windows answers only for one that does.
  const char drive = platform::DriveLetterOf(InstallPath);
  // A path without a drive letter is returned whole, and the space is then asked for that path.
  return drive ? std::string(1, drive) + ":" : InstallPath;
}

// Returns 0 when the system cannot answer, which NextStep3 and NextStep4 then treat as a full
// disk. The root passed on must end with a backslash, so "C:" is asked as "C:\".
int64_t TfmInstDlg::FreeSpaceK(const std::string& path) {
  std::string root = path;
  if (root.empty() || root.back() != '\\') root += '\\';
  double bytes = 0;
  const platform::OsVersionInfo version = platform::GetVersionEx();
  // Platform 1 is the Windows 95 family, and the low word of its build field is the build number.
  // The earliest builds lack GetDiskFreeSpaceEx, so they take the cluster-based call.
  if (version.platform_id == 1 && (version.build & 0xFFFF) <= 1000) {
    uint32_t sectors = 0, bytes_per_sector = 0, free_clusters = 0, total_clusters = 0;
    if (!platform::GetDiskFreeSpace(root, &sectors, &bytes_per_sector, &free_clusters,
                                    &total_clusters)) {
      return 0;
    }
    // The first factor is made a double so that the whole product is computed in double: 300000
    // clusters of 64 sectors of 512 bytes are about 9.8 billion, too much for 32 bits.
    bytes = double(free_clusters) * sectors * bytes_per_sector;
  } else {
    uint64_t to_caller = 0, total = 0, total_free = 0;
    if (!platform::GetDiskFreeSpaceEx(root, &to_caller, &total, &total_free)) return 0;
    bytes = double(total_free);
  }
  return static_cast<int64_t>(std::nearbyint(bytes / 1024.0));
}

// True means that the installation may use the directory. One that does not exist passes without a
// question; an existing one needs two confirmations, and a drive root a third. With OnlyNewDir an
// existing directory is refused outright. The worker's fields also reach this check, through
// ConfirmDirectory.
bool TfmInstDlg::CheckDestDir(const std::string& dir) {
  if (!platform::DirectoryExists(dir)) return true;
  const uint32_t flags = platform::kMbTaskModal | platform::kMbYesNo;
  if (OnlyNewDir) {
    Ask("Директория " + dir + " уже существует. Выберите другую директорию",
        "Folder " + dir + " already exists. Choose any folder",
        platform::kMbTaskModal | platform::kMbIconWarning);
    return false;
  }
  if (Ask("Директория " + dir + " уже существует.\r\n Продолжить?",
          "Directory " + dir + " exists.\r\n Continue?", flags) != platform::kIdYes) {
    return false;
  }
  // The two questions whose Yes destroys data take No for Enter: a user who presses Enter
  // through the boxes must never empty a directory (or a disk) by it.
  const uint32_t destructive = flags | platform::kMbDefButton2;
  if (Ask("Все данные в директории " + dir + " будут уничтожены.\r\n Продолжить?",
          "The data in " + dir + " directory will be deleted.\r\n Continue?",
          destructive) != platform::kIdYes) {
    return false;
  }
  // Accepts both "C:\" and "C:". InstallPath loses its last backslash when it comes from the edit
  // box, so a root usually arrives in the short form.
  const bool root = (dir.size() <= 3 && dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\') ||
                    (dir.size() == 2 && dir[1] == ':');
  if (root) {
    return Ask("Возможно директория " + dir +
                   " является корневым каталогом диска.\r\nВсе данные будут уничтожены. "
                     "Продолжить?",
               "Probably " + dir + " directory is the root of the disk.\r\nData will be "
                                   "deleted. Continue?",
               destructive) == platform::kIdYes;
  }
  return true;
}

// --- Next ------------------------------------------------------------------------------------------

void TfmInstDlg::BtnNextClick() {
  switch (Step) {
    case 1: NextStep1(); break;
    case 2: NextStep2(); break;
    case 3: NextStep3(); break;
    case 4: NextStep4(); break;
    case 5: NextStep5(); break;
    case 6: NextStep6(); break;
    case 7: NextStep7(); break;
    case 8: NextStep8(); break;
    default: break;
  }
}

void TfmInstDlg::NextStep1() {
  if (WorkingDrive.empty()) {
    Ask("Сетевой диск должен быть подключен. Инсталляция будет прервана",
        "Network disk must be mapped. Installation failed",
        platform::kMbTaskModal | platform::kMbIconError);
    Close();
    return;
  }
  InstalledSizeK = 0;
  RunState& run = Run();
  // An interrupted run is looked for before the installed settings, since it decides the directory
  // and the next page. When it returns true, it has already set the step.
  if (run.InstallTypeSet && TakeInterruptedAction()) return;
  if (run.InstallTypeSet && ReadInstalledSettings()) {
    LogLine(" " + run.SystemName + " was installed");
    // An installed system leads to the page that offers change or removal, unless setup is of type
    // 1 and not started to uninstall; then it goes on as a new installation.
    if (run.SetupType != 1 || run.UninstallMode) {
      Mode = run.UninstallMode ? kModeUninstall : kModeAddDelete;
      SetStep(6);
    } else {
      SetStep(2);
      LogLine("  Install new system " + run.SystemName);
    }
    return;
  }
  LogLine(" " + run.SystemName + " was not installed");
  SetStep(2);
}

// Returns true when it has chosen the next step. An interrupted change returns false, so NextStep1
// goes its normal way, but Interrupted stays set; the helpers below test the action so that a
// change is not treated as a repair.
bool TfmInstDlg::TakeInterruptedAction() {
  const std::optional<TPendingAction> pending = ReadPendingAction();
  if (!pending) return false;
  Interrupted = pending;
  if (pending->Action == TPendingKind::kChange) {
    LogLine(" interrupted Change in " + pending->Path + ": the change is made again");
    return false;
  }
  // The result is not needed here: the pending record is used whether or not installed settings
  // were found, and its values are put over them next.
  ReadInstalledSettings();
  // The interrupted run's directory and group are the ones to finish, whatever the
  // registry (perhaps already cleared) or setup.idf say.
  if (!pending->Path.empty()) InstallPath = pending->Path;
  if (!pending->ProgramGroup.empty()) ProgramGroup = pending->ProgramGroup;
  // The copy of setup under EXE is the uninstaller's: it has no archives to install from.
  const bool installed_copy =
      platform::EqualNames(WithoutBackslash(Run().StartDir), InstallPath + "\\EXE");
  if (Run().UninstallMode || installed_copy) {
    LogLine(std::string(" interrupted ") + PendingKindName(pending->Action) + " in " +
            InstallPath + ": the system is uninstalled");
    Mode = kModeUninstall;
    SetStep(6);
  } else if (pending->Action == TPendingKind::kUninstall) {
    LogLine(" interrupted Uninstall in " + InstallPath +
            ": it is finished, then the system is installed");
    SetStep(2);
  } else {
    LogLine(" interrupted Install in " + InstallPath + ": the system is installed anew");
    SetStep(2);
  }
  return true;
}

bool TfmInstDlg::OffersFinishingUninstallation() const {
  return Step == 2 && Mode == kModeInstall && Interrupted &&
         Interrupted->Action == TPendingKind::kUninstall;
}

void TfmInstDlg::FinishUninstallationInstead() {
  // Checked again here because the call is valid only on page 2 of an installation that follows an
  // interrupted uninstallation; otherwise nothing changes.
  if (!OffersFinishingUninstallation()) return;
  LogLine(" the interrupted uninstallation in " + InstallPath + " is only finished");
  Mode = kModeUninstall;
  SetStep(6);
}

// An interrupted change does not count, so its directory still gets the questions of CheckDestDir.
// An empty recorded path matches nothing. The last backslash is taken from the argument only, so
// the recorded path has to be without one.
bool TfmInstDlg::IsInterruptedDirectory(const std::string& directory) const {
  return Interrupted && Interrupted->Action != TPendingKind::kChange &&
         !Interrupted->Path.empty() &&
         platform::EqualNames(WithoutBackslash(directory), Interrupted->Path);
}

bool TfmInstDlg::IsInterruptedGroup(const std::string& group) const {
  return Interrupted && Interrupted->Action != TPendingKind::kChange &&
         platform::EqualNames(group, Interrupted->ProgramGroup);
}

void TfmInstDlg::NextStep2() {
  // When the catalogue cannot be loaded, the user stays on this page.
  if (!SysTree->LoadTree(Run().SetupIDF)) return;
  // Everything is selected so that the figure beside the first type shows the full installation.
  // The sizes must be in ArchiveSizes before RequiredSpace is called, or the archives would count
  // as 0.
  SysTree->SelectAll();
  ArchiveSizes = std::make_unique<TArchiveSize>();
  SysTree->ComputeArchiveSizes(*ArchiveSizes);
  // The figure is rounded to whole megabytes: 52000 K is 50.78 and shows as "51M".
  const double megabytes = std::nearbyint(std::stod(RequiredSpace()) / 1024.0);
  if (!TypeInstRadioGroup.Items.empty()) {
    TypeInstRadioGroup.Items[0] =
        FullTypeCaption + " (" + std::to_string(static_cast<int64_t>(megabytes)) + "M)";
  }
  // The keys put into Choices by the steps are the names used in the [Wizard] section of an answer
  // file. The licence key is left out when no licence text was loaded.
  Choices["Action"] = "install";
  if (LicenceLoaded) Choices["LicenceAccepted"] = "1";
  SetStep(3);
}

void TfmInstDlg::NextStep3() {
  LogLine(" process is INSTALL");
  // Comes before the space check, which would report a missing drive as a full one.
  if (const std::string drive = MissingDrive(InstallPath); !drive.empty()) {
    Ask("Диск " + drive + " не существует. Выберите другую директорию",
        "Drive " + drive + " does not exist. Choose any folder",
        platform::kMbTaskModal | platform::kMbIconError);
    return;
  }
  // Rerunning setup must repair an interrupted installation without new questions, also
  // from the answer file that made it.
  if (!IsInterruptedDirectory(InstallPath) && !CheckDestDir(InstallPath)) return;
  if (FullInstall) {
    // A detour through the custom page leaves the user's ticks in the catalogue: a full
    // installation takes every subsystem again, for the space check and for the tree.
    SysTree->SelectAll();
    // Equal sizes also count as too little. A custom installation is not checked here, because its
    // ticks are not final until NextStep4.
    if (FreeSpaceK(InstallDrive()) <= std::stoll(RequiredSpace())) {
      NotEnoughSpace();
      return;
    }
  }
  if (CheckBox1.Checked) {
    QuestionLevel = 1;
    LogLine(" level of installation by default");
  } else {
    QuestionLevel = 2;
    LogLine(" level of installation by detail");
  }
  Choices["Type"] = FullInstall ? "full" : "custom";
  Choices["Directory"] = InstallPath;
  Choices["DefaultParameters"] = CheckBox1.Checked ? "1" : "0";
  if (!FullInstall) {
    LogLine(" the type of installation - custom");
    // FillTreeView adds to the items already there, so a second visit without Clear would list the
    // subsystems twice.
    ComponentTree.Clear();
    SysTree->FillTreeView(ComponentTree);
    Label15.Caption = RequiredSpace() + " K";
    Label14.Caption = std::to_string(FreeSpaceK(InstallDrive())) + " K";
    SetStep(4);
    return;
  }
  LogLine(" the type of installation - full");
  // The worker gets trees of its own, and the catalogue's ticks stay as they are for a way back. A
  // new installation removes nothing, so its UninstallTree is an empty tree. InstallTree keeps its
  // selection here until NextStep8 clears it.
  InstallTree = std::make_unique<TSysTree>();
  SysTree->CopySelected(*InstallTree);
  InstallTree->RestrictDependencies();
  UninstallTree = std::make_unique<TSysTree>();
  SetStep(5);
}

void TfmInstDlg::NextStep4() {
  // The ticks may have changed since the page opened, so the space is measured again before any
  // tree is built.
  if (FreeSpaceK(InstallDrive()) <= std::stoll(RequiredSpace())) {
    NotEnoughSpace();
    return;
  }
  InstallTree = std::make_unique<TSysTree>();
  SysTree->CopySelected(*InstallTree);
  InstallTree->RestrictDependencies();
  UninstallTree = std::make_unique<TSysTree>();
  InstallTree->DeselectAll();
  LogLine(" the install tree of subsystems was created");
  RecordComponents();
  SetStep(5);
}

void TfmInstDlg::NextStep5() {
  for (const std::string& item : FoldersListBox) {
    // The group of an interrupted run is expected to exist, so finishing that run asks nothing
    // about it.
    if (!platform::EqualNames(item, ProgramGroup) || IsInterruptedGroup(ProgramGroup)) continue;
    if (Ask(FormatOne("Программная группа %s уже существует и будет изменена. Продолжить?",
                      ProgramGroup),
            FormatOne("Program group %s already exists and will be changed. Continue?",
                      ProgramGroup),
            platform::kMbYesNo | platform::kMbIconWarning) != platform::kIdYes) {
      return;
    }
    // One confirmation is enough even if the list holds the name twice.
    break;
  }
  LogLine(" program group is " + ProgramGroup);
  Choices["ProgramGroup"] = ProgramGroup;
  SetStep(8);
}

// Both ways begin with the catalogue reduced to what is installed. A change then goes to the
// component page, while an uninstallation builds its tree and goes straight to step 9, which
// starts the worker.
void TfmInstDlg::NextStep6() {
  if (SysTree->LoadTree(Run().SetupIDF)) {
    ComponentTree.Clear();
    SysTree->FillTreeView(ComponentTree);
    std::vector<std::string> names;
    GetInstalledNames(names);
    SysTree->DeselectNotInstalled(names);
  }
  if (Mode == kModeAddDelete) {
    LogLine(" the process is INSTALL\\UNINSTALL");
    // Two copies of the installed selection are made. NextStep7 cuts UninstallTree down, while
    // InstalledTree stays whole so that Back from step 8 can restore it.
    UninstallTree = std::make_unique<TSysTree>();
    SysTree->CopySelected(*UninstallTree);
    InstalledTree = std::make_unique<TSysTree>();
    SysTree->CopySelected(*InstalledTree);
    ArchiveSizes = std::make_unique<TArchiveSize>();
    SysTree->ComputeArchiveSizes(*ArchiveSizes);
    // A second visit must measure the installed selection afresh, not net of the first.
    InstalledSizeK = 0;
    // RequiredSpace subtracts InstalledSizeK, which is 0 at this point, so this is the full size
    // of the installed selection. From here on the same call gives the difference, hence the "0 K"
    // shown at first.
    InstalledSizeK = std::stoll(RequiredSpace());
    Label15.Caption = "0 K";
    Label14.Caption = std::to_string(FreeSpaceK(InstallDrive())) + " K";
    Choices["Action"] = "change";
    SetStep(7);
    return;
  }
  LogLine(" process is UNINSTALL");
  UninstallTree = std::make_unique<TSysTree>();
  SysTree->CopySelected(*UninstallTree);
  UninstallTree->RestrictDependencies();
  UninstallTree->DeselectAll();
  LogLine(" the uninstall tree of subsystems was created");
  Choices["Action"] = "uninstall";
  SetStep(9);
}

// Works out the difference between the ticks and the installed system. InstallTree starts as what
// is ticked now, UninstallTree as what NextStep6 found installed.
void TfmInstDlg::NextStep7() {
  QuestionLevel = 2;
  InstallTree = std::make_unique<TSysTree>();
  SysTree->CopySelected(*InstallTree);
  // The order matters: the second call receives an InstallTree that the first has already worked
  // on, and both need the trees before DeleteFullySelected removes nodes from them.
  InstallTree->KeepCommonWith(UninstallTree.get());
  UninstallTree->KeepCommonWith(InstallTree.get());
  InstallTree->DeleteFullySelected();
  UninstallTree->DeleteFullySelected();
  InstallTree->RestrictDependencies();
  UninstallTree->RestrictDependencies();
  LogLine(" trees of subsystems are created");
  RecordComponents();
  SetStep(8);
}

void TfmInstDlg::NextStep8() {
  // The space checks are over, and step 9 has no way back, so the sizes and the copy kept for Back
  // can go. RequiredSpace would count no archives after this.
  ArchiveSizes.reset();
  if (Mode == kModeAddDelete) InstalledTree.reset();
  if (Mode == kModeInstall && InstallTree) InstallTree->DeselectAll();
  SetStep(9);
}

// Joins the numbers of the ticked items in tree order, for example "3,7,12". With nothing ticked
// the value is an empty string, but the key is still written.
void TfmInstDlg::RecordComponents() {
  std::string list;
  for (const auto& item : ComponentTree.Items) {
    if (!item.Node || !item.Node->Info.Selected) continue;
    if (!list.empty()) list += ',';
    list += std::to_string(item.Node->Info.Number);
  }
  Choices["Components"] = list;
}

// --- Back ------------------------------------------------------------------------------------------

void TfmInstDlg::BtnPrevClick() {
  switch (Step) {
    case 3:
      ArchiveSizes.reset();
      SetStep(2);
      break;
    case 4:
      ComponentTree.Clear();
      SetStep(3);
      break;
    case 5:
      if (Mode != kModeInstall) return;
      InstallTree.reset();
      UninstallTree.reset();
      // Mirrors NextStep3, which skips the component page for a full installation.
      SetStep(FullInstall ? 3 : 4);
      break;
    case 7:
      UninstallTree.reset();
      ComponentTree.Clear();
      ArchiveSizes.reset();
      SetStep(6);
      break;
    case 8:
      if (Mode == kModeAddDelete) {
        InstallTree.reset();
        // NextStep7 has reduced UninstallTree to the part to be removed. It is refilled from
        // InstalledTree, or the next pass through NextStep7 would compare the ticks with that
        // remainder instead of the installed system.
        if (UninstallTree && InstalledTree) {
          UninstallTree->Clear();
          InstalledTree->MergeInto(*UninstallTree);
          UninstallTree->SelectAll();
        }
        SetStep(7);
      } else if (Mode == kModeInstall) {
        SetStep(5);
      }
      break;
    default:
      break;
  }
}

// --- other handlers ----------------------------------------------------------------------------------

void TfmInstDlg::BtnExitClick() {
  LogLine(" the process is aborted by user");
  Cancelled = true;
  Close();
}

void TfmInstDlg::FormCloseQuery() {
  // Once the worker has started, a request to close the window is ignored; InstallThreadDone
  // closes the wizard when the work ends.
  if (Closed || WorkerStarted) return;
  BtnExitClick();
}

void TfmInstDlg::Close() {
  if (Closed) return;
  // Set before FormClose, so that a close request arriving while the background closes finds the
  // work done and returns.
  Closed = true;
  FormClose();
  Visible = false;
}

void TfmInstDlg::FormClose() {
  LogLine(" closing if dialog window of installation");
  host_.CloseBackground();
}

void TfmInstDlg::BtnSelDirClick() {
  LogLine(" IN procedure BTNSELDIRCLICK");
  // The dialog moves the process's working directory as the user browses. It is put back whether
  // the user confirms, cancels or an exception passes through.
  const std::string saved = platform::GetCurrentDirectory();
  std::string chosen;
  try {
    if (host_.ShowDirSelectDlg(chosen)) {
      EditSelDir = chosen;
      InstallPath = WithoutBackslash(EditSelDir);
      LogLine(" install path is " + InstallPath);
      LogLine(" OUT procedure BTNSELDIRCLICK");
    }
  } catch (...) {
    platform::SetCurrentDirectory(saved);
    throw;
  }
  platform::SetCurrentDirectory(saved);
}

// An empty box leaves the last InstallPath in place, shows the error and returns the focus to the
// box.
void TfmInstDlg::EditSelDirExit() {
  if (!EditSelDir.empty()) {
    InstallPath = WithoutBackslash(EditSelDir);
    return;
  }
  host_.ShowErrorDialog("Не указан каталог!");
  host_.FocusEditSelDir();
}

void TfmInstDlg::TypeInstRadioGroupClick() { FullInstall = TypeInstRadioGroup.ItemIndex == 0; }

void TfmInstDlg::ActRadioGroupClick() {
  // Item 1 removes the system; any other index, including none selected, means a change.
  Mode = ActRadioGroup.ItemIndex == 1 ? kModeUninstall : kModeAddDelete;
}

void TfmInstDlg::ComponentTreeMouseDown(int item, bool on_icon) {
  if (item < 0 || item >= static_cast<int>(ComponentTree.Items.size())) return;
  // The press selects the item under the mouse; a new selection shows its description as
  // the keyboard's does, whichever of the press and the control's own change comes first.
  if (item != ComponentTreeSelected || DescrMemo.empty()) ComponentTreeChange(item);
  if (!on_icon) return;
  TSysNode* node = ComponentTree.Items[item].Node;
  if (!node) return;
  // The ticks change inside one update, and EndUpdate must also run when Select or Deselect
  // throws, or updating_ would stay above 0 and later additions would no longer raise Version.
  ComponentTree.BeginUpdate();
  try {
    if (node->Info.Selected) {
      node->Deselect();
    } else {
      node->Select();
    }
  } catch (...) {
    ComponentTree.EndUpdate();
    throw;
  }
  ComponentTree.EndUpdate();
  // A click may change more than one node, so the need is computed anew from the whole tree.
  Label15.Caption = RequiredSpace() + " K";
}

int TfmInstDlg::ComponentTreeGetImageIndex(int item) const {
  if (item < 0 || item >= static_cast<int>(ComponentTree.Items.size())) return kImageEmpty;
  const TSysNode* node = ComponentTree.Items[item].Node;
  if (!node || !node->Info.Selected) return kImageEmpty;
  // A view-only node is judged by its own mark, the others by their children. The grey tick stands
  // for a node that is selected but not complete.
  if (node->Info.ViewOnly) return node->Info.FullySelected ? kImageTicked : kImageTickedGrey;
  return node->AllChildrenFullySelected() ? kImageTicked : kImageTickedGrey;
}

// An index outside the list, such as -1 for no selection, is still remembered but leaves the
// description empty.
void TfmInstDlg::ComponentTreeChange(int item) {
  ComponentTreeSelected = item;
  DescrMemo.clear();
  if (item < 0 || item >= static_cast<int>(ComponentTree.Items.size())) return;
  if (const TSysNode* node = ComponentTree.Items[item].Node) DescrMemo.push_back(node->Info.FullName);
}

void TfmInstDlg::FoldersListBoxClick(int index) {
  if (index < 0 || index >= static_cast<int>(FoldersListBox.size())) return;
  edFolder = FoldersListBox[index];
  // The text was set from code, so the change handler is called here to carry it over to
  // ProgramGroup.
  edFolderChange();
}

// An emptied box falls back to a default name, so ProgramGroup does not become empty this way.
void TfmInstDlg::edFolderChange() { ProgramGroup = edFolder.empty() ? "Velmora" : edFolder; }

std::string TfmInstDlg::Label12Click() {
  std::string text = Label12.Caption;
  if (text.empty()) return {};
  // The mark "URL:" is recognised in any letter case and cut off with the blanks after it;
  // substr(0, 4) also copes with a shorter caption.
  if (UpperAZ(text.substr(0, 4)) == "URL:") text = Trim(text.substr(4));
  if (text.rfind("http://", 0) != 0) text = "http://" + text;
  // The shell's own failure would go unseen: a desktop without a web browser only says so on
  // the terminal.
  if (!host_.OpenUrl(text)) {
    Ask("Не удалось открыть адрес " + text +
            ": на компьютере не найдена программа просмотра веб-страниц",
        "Cannot open " + text + ": no web browser was found on this computer",
        platform::kMbTaskModal | platform::kMbIconError);
  }
  return text;
}

// --- around a view's button clicks ----------------------------------------------------------------

void TfmInstDlg::CommitEdits(const std::string& edit_sel_dir, const std::string& ed_folder) {
  EditSelDir = edit_sel_dir;
  if (Step == 3 && !EditSelDir.empty()) EditSelDirExit();
  // An unchanged text is skipped, so a ProgramGroup set elsewhere, such as by an interrupted run,
  // is not overwritten.
  if (Step == 5 && ed_folder != edFolder) {
    edFolder = ed_folder;
    edFolderChange();
  }
}

void TfmInstDlg::NextClicked(const std::string& edit_sel_dir, const std::string& ed_folder) {
  CommitEdits(edit_sel_dir, ed_folder);
  // Next on an empty directory box shows the error and stops, instead of going on with the earlier
  // InstallPath.
  if (Step == 3 && EditSelDir.empty()) {
    EditSelDirExit();
    return;
  }
  BtnNextClick();
}

// --- the worker ------------------------------------------------------------------------------------

void TfmInstDlg::StartInstallThread() {
  Visible = false;
  host_.Changed();
  LogLine(" creation if install thread");
  worker_ = std::make_unique<TProgressThread>(Fields, make_steps_());
  InstallThread = worker_.get();
  // The wizard keeps the worker and joins it when it is destroyed, instead of letting a
  // detached thread free itself while the process may already be ending.
  worker_->OnTerminate = [this](TProgressThread&) { InstallThreadDone(); };
  // The callback, InstallThread and this flag are all set before Resume, so a worker that ends at
  // once still finds them in place.
  WorkerStarted = true;
  worker_->Resume();
}

void TfmInstDlg::InstallThreadDone() {
  // Clears the shared pointer only; worker_ still owns the object, which has to live on because
  // this call comes from its own OnTerminate.
  InstallThread = nullptr;
  LogLine(" close application");
  // The message comes before Close, which takes down the background window.
  ShowFinalMessage();
  Close();
  host_.Changed();
}

// --- creation and destruction ------------------------------------------------------------------------

TfmInstDlg::TfmInstDlg(TWizardHost& host, StepsFactory make_steps)
    : host_(host), make_steps_(std::move(make_steps)) {
  // Set before FormCreate, so that code called during creation can already reach the wizard
  // through CurrentWizard.
  g_current = this;
  // The lambda holds this, so the wizard must outlive the worker that receives Fields; the
  // destructor ensures it by waiting.
  Fields.ConfirmDirectory = [this](const std::string& directory) {
    return CheckDestDir(directory);
  };
  FormCreate();
}

TfmInstDlg::~TfmInstDlg() {
  // The worker is joined before the trees are released, since it may still be using them.
  if (worker_) worker_->WaitFor();
  worker_.reset();
  InstalledTree.reset();
  InstallTree.reset();
  UninstallTree.reset();
  ArchiveSizes.reset();
  SysTree.reset();
  // Cleared only if it still points here, so a wizard created later stays the current one.
  if (g_current == this) g_current = nullptr;
}

}  // namespace vlm
