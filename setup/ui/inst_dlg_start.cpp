// The wizard's creation, what it takes from the definition file and the registry, the texts
// of each step, the licence, the existing program folders, the summary and the final message.
#include <algorithm>

#include "platform/attributes.h"
#include "platform/codepage.h"
#include "platform/directories.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/host_path.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/registry/registry.h"
#include "platform/shell_folders.h"
#include "platform/system_info.h"
#include "platform/unzip_support.h"
#include "setup/catalogue/installed_records.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/idf/idf_param.h"
#include "setup/idf/idf_section.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "setup/ui/inst_dlg.h"
#include "setup/ui/wizard_host.h"

namespace vlm {
namespace {

// The Win32 MB_SYSTEMMODAL bit. ShowFinalMessage sets it for success and failure alike.
constexpr uint32_t kMbSystemModal = 0x1000;
// This text and the company name below are put into the labels before the definition file is read,
// so they stay only where "Company URL" or "Company Name" is missing; a key that is there but
// empty blanks the label.
constexpr char kBuiltInUrl[] = "URL:  www.velmora.example";
constexpr char kBuiltInCompany[] = "Velmora";
constexpr char kVelmoraKey[] = "Software\\Velmora";

// Language 1 selects English; every other value falls back to Russian.
std::string Lang(std::string_view russian, const std::string& english) {
  return Run().Language == 1 ? english : std::string(russian);
}

// Takes off one backslash at most: "C:\Velmora\" becomes "C:\Velmora", "C:\" becomes "C:", and a
// lone "\" becomes the empty text. Code that appends "\..." to a path relies on this form.
std::string WithoutBackslash(std::string text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

// `found` tells a missing value from one recorded as empty text, since both return an empty
// string. The callers overwrite their setting only when it is true.
std::string RegText(platform::Registry& registry, const platform::RegKey& key, const char* name,
                    bool* found) {
  auto value = registry.QueryValue(key, name);
  *found = value.has_value();
  if (!value) return {};
  return value->text;
}

}  // namespace

// The order matters here: designed texts first, then the English ones over them, then the
// definition file's keys over both, then the built-in path and group where nothing was given, and
// SetStep last, because it acts on all of these.
void TfmInstDlg::FormCreate() {
  RunState& run = Run();
  ImageFile.clear();
  Label12.Caption = Label11.Caption = kBuiltInUrl;
  Label9.Caption = Label10.Caption = kBuiltInCompany;
  OnlyNewDir = false;

  // The controls as designed (Russian).
  BtnPrev = {"< Назад", false, true};
  BtnNext = {"Далее >", true, true};
  BtnExit = {"Выход", true, true};
  Label1.Caption = "Вас приветствует программа\r\n      установки  системы  ";
  Label2.Caption = "ВНИМАНИЕ!";
  TypeInstRadioGroup = {"Тип установки  ", {"Полная", "Выборочная"}, 0, true};
  CheckBox1 = {"Установка с параметрами по умолчанию ( рекоменд.)", true};
  GroupBox1.Caption = "Каталог";
  Memo1 = {"Программа установки произведет ", "копирование файлов ",
           "системы в указанный ниже каталог."};
  BtnSelDir = {"Выбрать", true, true};
  Label5.Caption = "Выберите подсистемы для установки";
  Label4.Caption = "Доступно на диске:";
  Label13.Caption = "Требуется:";
  GroupBox2.Caption = "Описание подсистемы";
  Label6.Caption = "Папка программы";
  Label7.Caption = "Существующие папки";
  UninstallLabel = {"Система будет деинсталлирована", false};
  ActRadioGroup = {"", {"Добавить \\ Удалить подсистемы", "Деинсталляция системы"}, 0, true};
  if (run.Language == 1) ApplyEnglishTexts();

  // Taken after ApplyEnglishTexts, so the kept caption is in the language of the run.
  FullTypeCaption = TypeInstRadioGroup.Items[0];
  LogLine(" creation of a dialog window of installation");
  InstallPath.clear();
  InstallTree.reset();
  UninstallTree.reset();
  // The drive of the working directory; a network path has none.
  const std::string cwd = platform::GetCurrentDirectory();
  // "C:\Work" gives "C:". A path such as "\\server\share" has a backslash as its second character
  // and gives the empty text; the size test keeps the index valid for a shorter result.
  WorkingDrive = cwd.size() >= 2 && cwd[1] == ':' ? cwd.substr(0, 2) : std::string();

  // ReadParams dereferences both the file and the section without a test of its own, so both must
  // be checked here.
  if (run.SetupIDF && run.SetupIDF->FindSection("Params")) ReadParams();
  // InstallPath was cleared above, so it is empty here when "System path" is missing, empty or a
  // lone backslash; all three get the default.
  if (InstallPath.empty()) InstallPath = "C:\\Velmora";
  if (ProgramGroup.empty()) ProgramGroup = "Velmora";
  FullInstall = true;
  Mode = kModeInstall;
  SysTree = std::make_unique<TSysTree>();
  // The catalogue exists before the first step is shown: in continuation mode that step
  // starts the worker at once.
  if (run.ContinueMode) {
    SetStep(9);
  } else {
    SetStep(1);
  }
}

// Runs before ReadParams, so the file's keys still win. Most controls change their caption only
// and keep their visible flag, which leaves UninstallLabel hidden; TypeInstRadioGroup is replaced
// whole, with its index and flag.
void TfmInstDlg::ApplyEnglishTexts() {
  BtnPrev.Caption = "Back";
  BtnNext.Caption = "Next";
  BtnExit.Caption = "Exit";
  Label1.Caption = "You are welcomed with a program\r\nof installation of system";
  Label2.Caption = "WARNING!";
  TypeInstRadioGroup = {"Type of installation", {"Full", "Custom"}, 0, true};
  CheckBox1.Caption = "Installation by default";
  GroupBox1.Caption = "Directory";
  Memo1 = {"The setup will make copying files of the system to the directory below"};
  BtnSelDir.Caption = "Browse";
  Label5.Caption = "Select subsystems for installation";
  Label4.Caption = "Free on disk:";
  Label13.Caption = "Required:";
  GroupBox2.Caption = "The description of a subsystem";
  Label6.Caption = "Program folder";
  Label7.Caption = "Exists folders:";
  UninstallLabel.Caption = "System will be uninstalled";
  ActRadioGroup.Items = {"Add/Delete subsystems", "Uninstall system"};
  ActRadioGroup.ItemIndex = 0;
}

// Each key is optional: a missing one leaves its field or run setting as it was. Needs a loaded
// definition file with a "Params" section.
void TfmInstDlg::ReadParams() {
  RunState& run = Run();
  const TIDFSection& params = *run.SetupIDF->FindSection("Params");
  auto value = [&params](const char* name) -> const TIDFParam* { return params.FindParam(name); };

  LogLine(" reading of the name of the system");
  if (auto* p = value("System name")) run.SystemName = p->AsString();
  LogLine(" system name is " + run.SystemName);

  LogLine(" reading of path of installation");
  if (auto* p = value("System path")) InstallPath = WithoutBackslash(p->AsString());
  if (auto* p = value("Program Group")) ProgramGroup = WithoutBackslash(p->AsString());
  LogLine(" install path is " + InstallPath);

  if (auto* p = value("Company URL")) {
    std::string url = WithoutBackslash(p->AsString());
    // An empty URL gets no prefix, so that the caption stays empty and the test at the logo below
    // can hide the label.
    if (!url.empty()) url = "URL:  " + url;
    Label12.Caption = Label11.Caption = url;
  }
  if (auto* p = value("Company Name")) {
    Label9.Caption = Label10.Caption = WithoutBackslash(p->AsString());
  }
  if (auto* p = value("Logo file")) {
    const std::string host = platform::ProgramHostDirectory() + "/" + p->AsString();
    // Must come after the two company keys, whose captions it tests. The empty labels are hidden
    // only when the logo file exists; with no such file they stay visible and the built-in picture
    // is used.
    if (platform::HostFileExists(host)) {
      ImageFile = host;
      if (Label9.Caption.empty()) Label9.Visible = Label10.Visible = false;
      if (Label12.Caption.empty()) Label12.Visible = Label11.Visible = false;
    }
  }
  if (auto* p = value("Install type")) {
    // Anything but "0" turns this on, even an empty text. OnlyNewDir below is the opposite: only
    // "1" turns it on.
    run.InstallTypeSet = Trim(WithoutBackslash(p->AsString())) != "0";
  }
  if (auto* p = value("OnlyNewDir")) OnlyNewDir = Trim(WithoutBackslash(p->AsString())) == "1";
  // InstallTypeSet may have been set before this method ran; without an "Install type" key that
  // earlier value decides whether "SetupType" is read.
  if (run.InstallTypeSet) {
    if (auto* p = value("SetupType")) {
      try {
        // StrToInt throws before the assignment takes place, so a bad text cannot leave a
        // half-changed type.
        run.SetupType = StrToInt(Trim(WithoutBackslash(p->AsString())));
      } catch (const EConvertError&) {
        // Not a number: the run keeps its setup type.
      }
    }
  }
}

// The result depends only on whether the subsystems key exists, not on the settings read before
// it. InstallPath, ProgramGroup and DestDir may therefore have changed even when it returns false.
bool TfmInstDlg::ReadInstalledSettings() {
  LogLine(" search of settings VLM in the registry");
  auto registry = platform::OpenMachineRegistry();
  if (auto key = registry->OpenKey(platform::RegRoot::kLocalMachine, kVelmoraKey)) {
    LogLine(" read of settings from the registry");
    bool found = false;
    std::string text = RegText(*registry, *key, "Path", &found);
    // A recorded value replaces the one from the definition file, even when it is empty. Only the
    // path loses a trailing backslash; the group and DestDir are taken as recorded.
    if (found) InstallPath = WithoutBackslash(text);
    text = RegText(*registry, *key, "Program Group", &found);
    if (found) ProgramGroup = text;
    text = RegText(*registry, *key, "DestDir", &found);
    if (found) Run().DestDir = text;
  }
  return registry->KeyExists(platform::RegRoot::kLocalMachine, kSubSystemsKey);
}

// Appends without clearing, so names already in `list` stay in front.
void TfmInstDlg::GetInstalledNames(std::vector<std::string>& list) {
  for (auto& name : ReadInstalledNames()) list.push_back(std::move(name));
}

// A missing file and any standard exception while opening, reading or converting all give false.
// LicenseMemo is assigned only after the whole text was read, so a failed read leaves its old
// lines.
bool TfmInstDlg::LoadLicence() {
  const std::string& name = Run().LicenceFileName;
  if (!platform::FileExists(name)) return false;
  try {
    platform::FileStream file = platform::FileStream::Open(name, platform::OpenMode::kRead);
    std::string text;
    char buffer[65536];
    while (size_t n = file.Read(buffer, sizeof buffer)) text.append(buffer, n);
    // Splitting waits for the complete text, because the end of a 65536-byte block can fall in the
    // middle of a line.
    LicenseMemo = SplitTextLines(platform::MediumTextToUtf8(text));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TfmInstDlg::FillProgramFolders() {
  // A folder recorded as no text counts as an empty one here: the list stays empty.
  auto folder = [](platform::RegRoot root, const char* name) -> std::optional<std::string> {
    try {
      return platform::GetShellFolder(root, name);
    } catch (const ERegistryError&) {
      return std::string();
    }
  };
  // A missing value and one that is no text both become empty here, and both lead on to the
  // current user's folder.
  const std::string common = folder(platform::RegRoot::kLocalMachine, "Common Programs").value_or("");
  if (!common.empty()) {
    AddSubfolders(FoldersListBox, common);
    // The user's folder is a substitute, never an addition: it is not looked at once a common
    // folder is recorded, even if that one has no subfolders.
    return;
  }
  if (auto user = folder(platform::RegRoot::kCurrentUser, "Programs")) {
    AddSubfolders(FoldersListBox, *user);
  }
}

// Adds the direct subfolders of `path` without descending into them. The list must already be
// sorted without regard to case, since the binary search below depends on it.
void TfmInstDlg::AddSubfolders(std::vector<std::string>& list_box, const std::string& path) {
  platform::FileFinder finder;
  platform::FindData data;
  auto key = [](const std::string& text) { return platform::UpperName(Trim(text)); };
  for (bool more = finder.First(path + "\\*.*", platform::kAttrDirectory, &data); more;
       more = finder.Next(&data)) {
    // An equality, not a bit test: plain files drop out, and so does a folder that carries a
    // further attribute, such as hidden.
    if (data.attributes != platform::kAttrDirectory) continue;
    if (data.name == "." || data.name == "..") continue;
    // Names that differ only in case or outer blanks count as one, and the first to arrive stays:
    // with "Games" in the list, "GAMES" is skipped.
    const std::string name_key = key(data.name);
    if (std::any_of(list_box.begin(), list_box.end(),
                    [&](const std::string& item) { return key(item) == name_key; })) {
      continue;
    }
    // A sorted list box keeps its items in order without regard to letter case.
    auto at = std::upper_bound(list_box.begin(), list_box.end(), data.name,
                               [](const std::string& a, const std::string& b) {
                                 return platform::UpperName(a) < platform::UpperName(b);
                               });
    // "games" goes between "Accessories" and "Startup", as upper-case forms are compared. The
    // order must match the comparison above, or later searches would land in the wrong place.
    list_box.insert(at, data.name);
  }
}

// Does more than set captions: by step it also loads the licence, fills the destination and group
// boxes, chooses Mode and builds the summary. Steps 2 and 8 can rename Next, which is why the
// steps around them set its caption again.
void TfmInstDlg::UpdateStepCaptions() {
  const RunState& run = Run();
  const std::string& name = run.SystemName;
  const std::string next = Lang("Далее >", "Next >");
  switch (Step) {
    case 1:
      Caption = Lang("Установка системы ", "Installation of system ") + name;
      Label1.Caption += "\r\n" + name + " !";
      break;
    case 2:
      Caption = Lang("Лицензионное соглашение", "The license agreement");
      LicenceLoaded = LoadLicence();
      // Without a licence text Next keeps the caption it had.
      if (LicenceLoaded) BtnNext.Caption = Lang("Согласен", "I Agree");
      BtnPrev.Visible = false;
      break;
    case 3:
      Caption = Lang("Выбор типа установки", "Select install type");
      BtnNext.Caption = next;
      BtnPrev.Visible = true;
      // The box is refilled from InstallPath each time, so typed text that never reached
      // InstallPath is lost.
      EditSelDir = InstallPath;
      break;
    case 4:
      Caption = Lang("Выбор устанавливаемых подсистем", "Select of installed subsystems");
      BtnNext.Caption = next;
      break;
    case 5:
      Caption = Lang("Выбор программной группы", "Select program group");
      BtnNext.Caption = next;
      edFolder = ProgramGroup;
      // Assigning a plain field raises no event, so the change handler has to be called by hand.
      edFolderChange();
      // Searched only while the list is empty; coming back to this page keeps the folders found
      // earlier.
      if (FoldersListBox.empty()) FillProgramFolders();
      break;
    case 6:
      Caption = Lang("Выбор действия", "Select process");
      BtnPrev.Visible = false;
      // An interrupted installation or uninstallation is finished by removing what it left,
      // never by a change; an interrupted change is made again like any other.
      if ((run.SetupType == 1 && run.UninstallMode) ||
          (Interrupted && Interrupted->Action != TPendingKind::kChange)) {
        // Mode and the two visible flags change together in both branches: either the radio group
        // offers the choice, or the fixed label stands in its place.
        Mode = kModeUninstall;
        ActRadioGroup.Visible = false;
        UninstallLabel.Visible = true;
      } else {
        Mode = kModeAddDelete;
        ActRadioGroup.Visible = true;
        UninstallLabel.Visible = false;
      }
      break;
    case 7:
      Caption = Lang("Выбор добавляемых/удаляемых подсистем", "Select of add/delete subsystems");
      BtnNext.Caption = next;
      BtnPrev.Visible = true;
      break;
    case 8:
      PrepareInstall();
      // Neither branch covers uninstall mode, which keeps the captions it came with and gets an
      // empty summary.
      if (Mode == kModeInstall) {
        Caption = run.Language == 1 ? "Installation of " + name : "Установка системы " + name;
        BtnNext.Caption = Lang("Установить", "Install");
        Label8.Caption =
            run.Language == 1
                ? "The installation routine of\r\n" + name + "\r\nsystem is ready to copying files."
                : "Программа инсталляции системы\r\n" + name + "\r\n" +
                      "готова к копированию файлов.";
      } else if (Mode == kModeAddDelete) {
        Caption = run.Language == 1 ? "Add/Delete of " + name
                                    : "Добавление / удаление подсистем" + name;
        BtnNext.Caption = Lang("Выполнить", "Add/Del");
        Label8.Caption = run.Language == 1
                             ? "The installation routine of\r\n" + name +
                                   "\r\nsystem is ready to add/delete subsystems."
                             : "Программа инсталляции системы\r\n" + name + "\r\n" +
                                   "готова к добавлению/удалению подсистем.";
      }
      break;
    default:
      break;
  }
}

// Builds the summary page and copies it to the log. A custom installation gives the type heading,
// "   custom", a blank line, the subsystem heading and names, a blank line, the directory heading
// and "   C:\Velmora"; a full one lists no subsystems.
void TfmInstDlg::PrepareInstall() {
  LogLine(" IN procedure PREPAREINSTALL");
  // The page can be reached more than once, and without this the summaries would pile up.
  LastMemo.clear();
  auto add_names = [this](const TSysTree* tree, std::string_view russian, const char* english) {
    // A tree that is null or has no nodes leaves out its heading too, so a change that only adds
    // shows no list of deletions.
    if (!tree || tree->Count() == 0) return;
    LastMemo.push_back("");
    LastMemo.push_back(Lang(russian, english));
    std::vector<std::string> names;
    tree->CollectUnselectedNames(names);
    LastMemo.insert(LastMemo.end(), names.begin(), names.end());
  };
  if (Mode == kModeAddDelete) {
    add_names(InstallTree.get(), "Добавляемые подсистемы:", "Added subsystems:");
    add_names(UninstallTree.get(), "Удаляемые подсистемы:", "Deleted subsystems:");
  } else if (Mode == kModeInstall) {
    LastMemo.push_back(Lang("Тип установки:", "Installation type:"));
    if (FullInstall) {
      LastMemo.push_back(Lang("   полная", "   full"));
    } else {
      LastMemo.push_back(Lang("   выборочная", "   custom"));
      LastMemo.push_back("");
      LastMemo.push_back(Lang("Выбранные подсистемы:", "Selected subsystems:"));
      // Unlike in add/delete mode, the heading is already written here; with no tree it simply
      // stands without names.
      if (InstallTree) {
        std::vector<std::string> names;
        InstallTree->CollectUnselectedNames(names);
        LastMemo.insert(LastMemo.end(), names.begin(), names.end());
      }
    }
    LastMemo.push_back("");
    // One text added with a line break shows, and is kept, as two lines.
    LastMemo.push_back(Lang("Каталог:", "Directory:"));
    LastMemo.push_back("   " + InstallPath);
  }
  LogLine("");
  LogLine(" list of subsystems:");
  // The memo's first line is not logged: in add/delete mode it is the blank separator, in install
  // mode the type heading. With an empty memo the loop does not run.
  for (size_t i = 1; i < LastMemo.size(); ++i) LogLine("     " + LastMemo[i]);
  LogLine("");
  LogLine(" OUT procedure PREPAREINSTALL");
}

void TfmInstDlg::ShowFinalMessage() {
  LogLine(" show final message");
  const RunState& run = Run();
  // With a reboot needed no box appears; only the log line above remains.
  if (run.NeedReboot) return;
  struct Texts {
    const char* russian;
    const char* english;
  };
  // The row is the mode (0 install, 1 add/delete, 2 uninstall), the column is 0 for not completed
  // and 1 for completed.
  static const Texts kDone[3][2] = {
      {{"Установка была прервана", "Installation was interrupted"},
       {"Инсталляция завершена", "Installation is completed"}},
      {{"Добавление/удаление подсистем не завершено полностью",
        "Add/Delete subsystems was not completed"},
       {"Добавление/удаление подсистем завершено", "Add/Delete subsystems is completed"}},
      {{"Деинсталляция не завершена", "Installation was interrupted"},
       {"Деинсталляция завершена", "Installation is completed"}},
  };
  // Keeps the index inside the table: a Mode of 3 or -1 uses the installation row.
  const int mode = Mode >= 0 && Mode <= 2 ? Mode : 0;
  const Texts& texts = kDone[mode][Completed ? 1 : 0];
  const uint32_t flags = Completed ? kMbSystemModal : kMbSystemModal | platform::kMbIconError;
  BilingualMessageBox(texts.russian, texts.english, run.QuestionCaption, flags);
}

}  // namespace vlm
