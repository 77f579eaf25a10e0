// Reading the uninstall definition, and finishing a removal without the setup copy.
#include "tools/vlmuinst/uninstaller.h"

#include <optional>
#include <vector>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/name_case.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/pending_action.h"
#include "setup/engine/directory_structure.h"
#include "setup/engine/program_group.h"
#include "setup/engine/registry_records.h"
#include "setup/engine/search_path_changes.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/log_file.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm::uninstaller {
namespace {

using platform::RegRoot;

// The installation's records as the registry holds them, when they belong to `directory`.
struct TRecords {
  bool present = false;
  std::string program_group;
};

TRecords RecordsOf(const std::string& directory) {
  TRecords records;
  try {
    const auto opened_registry = platform::OpenMachineRegistry();
    platform::Registry& registry = *opened_registry;
    const auto key = registry.OpenKey(RegRoot::kLocalMachine, kVelmoraKey);
    if (!key) return records;
    const auto path = registry.QueryValue(*key, "Path");
    // Another directory's installation (one made later, elsewhere) keeps its records.
    if (path && !Trim(path->text).empty()) {
      std::string recorded = Trim(path->text);
      while (!recorded.empty() && recorded.back() == '\\') recorded.pop_back();
      if (!platform::EqualNames(recorded, directory)) return records;
    }
    records.present = true;
    if (const auto group = registry.QueryValue(*key, "Program Group")) {
      records.program_group = group->text;
    }
  } catch (const std::exception&) {
    // Unreadable: not known to be there; nothing is deleted on that ground.
  }
  return records;
}

bool InstallationRecorded() {
  try {
    const auto opened_registry = platform::OpenMachineRegistry();
    return opened_registry->KeyExists(RegRoot::kLocalMachine, kVelmoraKey);
  } catch (const std::exception&) {
    // Unreadable: not known to be gone, so nothing is deleted on that ground.
    return true;
  }
}

void DeleteIfThere(const std::string& path) {
  const uint32_t attributes = platform::GetFileAttributes(path);
  if (attributes == platform::kInvalidFileAttributes) return;
  platform::SetFileAttributes(path, attributes & ~platform::kAttrReadOnly);
  platform::DeleteFile(path);
}

// The files an uninstallation keeps to its end, uninst.idf last, and the directories that
// held them when nothing else is left in them.
void RemoveLastFiles(const std::string& directory) {
  DeleteIfThere(directory + "\\EXE\\setup.exe");
  DeleteIfThere(directory + "\\EXE\\setup.idf");
  platform::RemoveDirectory(directory + "\\EXE");
  DeleteIfThere(directory + "\\uninst.idf");
  platform::RemoveDirectory(directory);
}

// The system's name for the messages: the mark's, else the copy of setup.idf's.
std::string SystemNameOf(const std::string& directory, const std::optional<TPendingAction>& mark) {
  if (mark && !mark->SystemName.empty()) return mark->SystemName;
  TIDFTextFile idf;
  if (platform::FileExists(directory + "\\EXE\\setup.idf") &&
      idf.LoadFromFile(directory + "\\EXE\\setup.idf")) {
    if (const TIDFSection* params = idf.FindSection("Params")) {
      if (const TIDFParam* name = params->FindParam("System name")) return name->Value;
    }
  }
  return "";
}

// The SYSTEM and USER directories off the machine's search path; false (logged) when the
// Path cannot be changed.
bool RemovePathEntries(const std::string& directory) {
  bool ok = true;
  for (const auto& [sub, backup] : {std::pair{"\\SYSTEM", false}, {"\\USER", true}}) {
    std::string error;
    if (!ChangeSearchPath(directory + sub, false, backup, false, &error)) {
      LogLine(" vlmuinst: the search path keeps " + directory + sub + ": " + error);
      ok = false;
    }
  }
  return ok;
}

void DeleteGroupShortcuts(const std::string& group, const std::string& directory) {
  if (group.empty()) return;
  const std::vector<std::string> none;
  for (bool desktop : {true, false}) {
    const TProgramGroupResult result = RunProgramGroupTask(kDeleteGroup, group, &none, desktop,
                                                           directory);
    if (!result.ok) LogLine(" vlmuinst: " + result.error);
  }
}

bool DeleteRecords() {
  try {
    const auto opened_registry = platform::OpenMachineRegistry();
    opened_registry->DeleteKey(RegRoot::kLocalMachine, kVelmoraKey);
    return true;
  } catch (const std::exception& error) {
    LogLine(std::string(" vlmuinst: the records cannot be deleted: ") + error.what());
    return false;
  }
}

std::string NameOr(const std::string& name, const std::string& otherwise) {
  return name.empty() ? otherwise : name;
}

}  // namespace

std::string DirectoryOf(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const size_t slash = path.find_last_of('\\');
  path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

int InstallationLanguage(const std::string& idf_path) {
  const std::string copy = DirectoryOf(idf_path) + "\\EXE\\setup.idf";
  TIDFTextFile idf;
  if (!platform::FileExists(copy) || !idf.LoadFromFile(copy)) return 0;
  const TIDFSection* section = idf.FindSection("Language");
  const TIDFParam* param = section ? section->FindParam("Language") : nullptr;
  return param && Trim(UpperAZ(param->Value)) == "ENGLISH" ? 1 : 0;
}

bool ReadUninstallCommand(const std::string& idf_path, UninstallCommand* command,
                          TMessage* error) {
  TIDFTextFile idf;
  if (!idf.LoadFromFile(idf_path)) {
    *error = {"Неверный формат файла удаления " + idf_path,
              "invalid uninstall definition " + idf_path};
    return false;
  }
  TIDFSection* section = idf.FindSection("Uninstall");
  TIDFParam* file_name = section ? section->FindParam("FileName") : nullptr;
  if (!file_name || Trim(file_name->Value).empty()) {
    *error = {"В файле удаления " + idf_path + " не указана программа ([Uninstall] FileName)",
              "uninstall definition " + idf_path + " names no program ([Uninstall] FileName)"};
    return false;
  }
  command->FileName = Trim(file_name->Value);
  TIDFParam* param = section->FindParam("ParamStr");
  command->ParamStr = param ? Trim(param->Value) : "";
  size_t slash = command->FileName.find_last_of("\\/:");
  command->Directory =
      slash == std::string::npos ? std::string() : command->FileName.substr(0, slash + 1);
  // Quoted, so that an installation directory with blanks names one program.
  command->CommandLine = "\"" + command->FileName + "\"";
  if (!command->ParamStr.empty()) command->CommandLine += " " + command->ParamStr;
  return true;
}

TFinish FinishWithoutSetup(const std::string& idf_path, TMessage* message) {
  const std::string directory = DirectoryOf(idf_path);
  std::optional<TPendingAction> mark = ReadPendingAction();
  if (mark && !platform::EqualNames(mark->Path, directory)) mark.reset();
  TRecords records = RecordsOf(directory);
  // The files uninst.inf lists are a record of their own: a registry that lost its last
  // changes may know nothing of an installation whose files are all there.
  if (platform::FileExists(directory + "\\uninst.inf")) records.present = true;
  const std::string name = SystemNameOf(directory, mark);
  const std::string shown_ru = NameOr(name, "Система");
  const std::string shown_en = NameOr(name, "the system");

  if (!mark && !records.present) {
    // A removal that completed, or files deleted by hand: what is left is the entry that
    // started this run, and perhaps setup's own last files.
    LogLine(" vlmuinst: nothing of " + shown_en + " is recorded in " + directory +
            ": it was removed already");
    RemoveLastFiles(directory);
    DeleteUninstallFiles(directory);
    RemovePathEntries(directory);
    RemoveUninstallEntries(idf_path);
    *message = {shown_ru + " в " + directory + " уже удалена: её запись в списке программ удалена",
                shown_en + " in " + directory + " was removed already: its uninstall entry is removed"};
    return TFinish::kAlreadyGone;
  }

  const TPendingKind kind = mark ? mark->Action : TPendingKind::kUninstall;
  const std::string group = mark ? mark->ProgramGroup : records.program_group;
  if (mark && mark->LibrariesDone) {
    LogLine(" vlmuinst: the libraries of " + directory + " ran their uninstall stage already; "
            "the removal is finished without its setup program");
  } else {
    LogLine(" vlmuinst: the setup program of " + directory + " is gone: the uninstall stage of "
            "its libraries cannot run any more, the removal is finished without them");
  }
  // From here on this is an uninstallation in progress: a run killed now is finished by
  // the next one.
  TPendingAction removal{TPendingKind::kUninstall, directory, group, name, true};
  if (!WritePendingAction(removal)) LogLine(" vlmuinst: the mark cannot be written");
  // A directory made afresh by an installation that never completed holds nothing of the
  // user's; any other keeps what it did not bring.
  const bool all_ours = mark && kind == TPendingKind::kInstall;
  const bool files = RemoveInstallationFiles(directory, all_ours);
  RemoveUninstallerTemporary();
  const bool path = RemovePathEntries(directory);
  DeleteGroupShortcuts(group, directory);
  const bool recorded = !RecordsOf(directory).present || DeleteRecords();
  FlushRecords();
  if (!files || !path || !recorded) {
    *message = {"Удаление " + shown_ru + " в " + directory +
                    " не завершено: оставшееся названо в журнале установки; запустите "
                         "удаление снова",
                "the removal of " + shown_en + " in " + directory +
                    " is incomplete: what stays is named in the setup log; run the removal again"};
    return TFinish::kIncomplete;
  }
  DeleteUninstallFiles(directory);
  RemoveUninstallEntries(idf_path);
  ClearPendingAction();
  LogLine(" vlmuinst: the removal of " + directory + " is finished");
  if (mark && kind == TPendingKind::kInstall) {
    *message = {"Прерванная установка " + shown_ru + " в " + directory + " удалена",
                "the interrupted installation of " + shown_en + " in " + directory + " is removed"};
  } else if (mark && kind == TPendingKind::kUninstall) {
    *message = {"Прерванная деинсталляция " + shown_ru + " в " + directory +
                    " завершена",
                "the interrupted uninstallation of " + shown_en + " in " + directory +
                    " is finished"};
  } else {
    *message = {"Деинсталляция " + shown_ru + " в " + directory + " завершена",
                "the uninstallation of " + shown_en + " in " + directory + " is finished"};
  }
  if (platform::DirectoryExists(directory)) {
    message->Russian += "; каталог " + directory + " с файлами пользователя остаётся";
    message->English += "; " + directory + " holds files of its own and stays";
  }
  return TFinish::kFinished;
}

void FinishCompletedUninstallation(const std::string& idf_path) {
  const std::string directory = DirectoryOf(idf_path);
  // Only after an uninstallation that reached its end: it deletes uninst.idf after the
  // records, and clears its in-progress mark last of all.
  if (directory.empty() || platform::FileExists(idf_path) || InstallationRecorded()) return;
  // The copy leaves the mark of its uninstallation for this last step; any other action
  // of the directory still in progress is not this one's to end.
  const std::optional<TPendingAction> pending = ReadPendingAction();
  const bool own = pending && platform::EqualNames(directory, pending->Path);
  if (own && pending->Action != TPendingKind::kUninstall) return;
  RemoveLastFiles(directory);
  RemoveUninstallEntries(idf_path);
  if (own) ClearPendingAction();
  LogLine(" vlmuinst: the uninstallation of " + directory + " is complete");
}

}  // namespace vlm::uninstaller
