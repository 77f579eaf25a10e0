// Reading the uninstall definition, and finishing an interrupted uninstallation.
#include "tools/vlmuinst/uninstaller.h"

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/name_case.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/pending_action.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/text.h"

namespace vlm::uninstaller {
namespace {

// The installation's own key; an uninstallation deletes it just before its last files.
constexpr char kInstallationKey[] = "\\Software\\Velmora";
constexpr char kUninstallListKey[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Written by setup under HKEY_CURRENT_USER when an uninstallation succeeded: "SystemName".
constexpr char kUninstallMarkerKey[] = "\\SOFTWARE\\VLMUNINSTALL";

// The directory of an uninst.idf path, without a trailing backslash.
std::string DirectoryOf(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const size_t slash = path.find_last_of('\\');
  path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool InstallationRecorded() {
  try {
    const auto opened_registry = platform::OpenMachineRegistry();
    platform::Registry& registry = *opened_registry;
    return registry.KeyExists(platform::RegRoot::kLocalMachine, kInstallationKey);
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
// held them.
void RemoveLastFiles(const std::string& directory) {
  DeleteIfThere(directory + "\\EXE\\setup.exe");
  DeleteIfThere(directory + "\\EXE\\setup.idf");
  platform::RemoveDirectory(directory + "\\EXE");
  DeleteIfThere(directory + "\\uninst.idf");
  platform::RemoveDirectory(directory);
}

}  // namespace

bool ReadUninstallCommand(const std::string& idf_path, UninstallCommand* command,
                          std::string* error) {
  if (!platform::FileExists(idf_path)) {
    *error = "uninstall definition " + idf_path + " does not exist";
    return false;
  }
  TIDFTextFile idf;
  if (!idf.LoadFromFile(idf_path)) {
    *error = "invalid uninstall definition " + idf_path;
    return false;
  }
  TIDFSection* section = idf.FindSection("Uninstall");
  TIDFParam* file_name = section ? section->FindParam("FileName") : nullptr;
  if (!file_name || Trim(file_name->Value).empty()) {
    *error = "uninstall definition " + idf_path + " names no program ([Uninstall] FileName)";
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

TInterrupted FinishInterrupted(const std::string& idf_path, std::string* message) {
  const std::optional<TPendingAction> pending = ReadPendingAction();
  const std::string directory = DirectoryOf(idf_path);
  if (!pending || directory.empty() || !platform::EqualNames(directory, pending->Path)) {
    return TInterrupted::kNone;
  }
  const std::string name = pending->SystemName.empty() ? "the system" : pending->SystemName;
  if (pending->Action == TPendingKind::kInstall) {
    *message = "the installation of " + name + " into " + directory +
               " was interrupted before it could be uninstalled: start setup from the "
               "distribution medium to install it again, or with the parameter UNINSTALL to "
               "remove it";
    return TInterrupted::kNeedsSetup;
  }
  if (InstallationRecorded()) {
    *message = "the uninstallation of " + name + " in " + directory +
               " was interrupted and its setup program is missing: start setup from the "
               "distribution medium with the parameter UNINSTALL to finish it";
    return TInterrupted::kNeedsSetup;
  }
  RemoveLastFiles(directory);
  if (!ClearPendingAction()) {
    *message = "cannot clear the mark of the interrupted uninstallation of " + name;
    return TInterrupted::kNeedsSetup;
  }
  *message = "the interrupted uninstallation of " + name + " in " + directory + " is finished";
  if (platform::DirectoryExists(directory)) {
    *message += "; " + directory + " holds files of its own and stays";
  }
  return TInterrupted::kFinished;
}

namespace {

// Setup keeps the uninstall entry of the system it removed (the entry is what started it),
// and names the system in its mark of a successful uninstallation. The entry goes once setup
// has ended, and only the one whose uninstall string names this uninst.idf: the mark is the
// user's to write.
void RemoveUninstallEntry(const std::string& idf_path) {
  try {
    const auto opened_registry = platform::OpenMachineRegistry();
    platform::Registry& registry = *opened_registry;
    const auto marker = registry.OpenKey(platform::RegRoot::kCurrentUser, kUninstallMarkerKey);
    if (!marker) return;
    const auto name = registry.QueryValue(*marker, "SystemName");
    if (!name || name->type != platform::RegType::kSz || name->text.empty() ||
        name->text.find('\\') != std::string::npos) {
      return;
    }
    const std::string entry_path = std::string(kUninstallListKey) + "\\" + name->text;
    const auto entry = registry.OpenKey(platform::RegRoot::kLocalMachine, entry_path);
    if (!entry) return;
    const auto command = registry.QueryValue(*entry, "UnInstallString");
    if (!command || UpperAZ(command->text).find(UpperAZ(idf_path)) == std::string::npos) return;
    registry.DeleteKey(platform::RegRoot::kLocalMachine, entry_path);
  } catch (const std::exception&) {
    // The entry stays; removing it again from the list of programs is harmless.
  }
}

}  // namespace

void FinishCompletedUninstallation(const std::string& idf_path) {
  const std::string directory = DirectoryOf(idf_path);
  // Only after an uninstallation that reached its end: it deletes uninst.idf after the
  // records, and clears its in-progress mark last of all.
  if (directory.empty() || platform::FileExists(idf_path) || InstallationRecorded()) return;
  const std::optional<TPendingAction> pending = ReadPendingAction();
  if (pending && platform::EqualNames(directory, pending->Path)) return;
  RemoveLastFiles(directory);
  RemoveUninstallEntry(idf_path);
}

}  // namespace vlm::uninstaller
