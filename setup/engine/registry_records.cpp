// The installation's registry records, uninst.idf, and the uninstaller and setup copies.
#include "setup/engine/registry_records.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/clock.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/process.h"
#include "platform/registry/registry.h"
#include "platform/system_info.h"
#include "setup/catalogue/installed_records.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/progress_thread.h"
#include "setup/engine/search_path_changes.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

using platform::RegRoot;
using platform::RegValue;

constexpr uint32_t kErrorBox = platform::kMbTaskModal | platform::kMbIconError;
constexpr int kSwHide = 0;
// The command line of RunAndWait is held in a 256-character buffer.
constexpr size_t kMaxCommandLine = 255;

std::unique_ptr<platform::Registry> OpenRegistry() { return platform::OpenMachineRegistry(); }

void ShowCannotChangeRegistry() {
  BilingualMessageBox("Не могу изменить реестр! Возможно вы не имеете достаточных прав",
                      "error of change of the registry", Run().ErrorCaption, kErrorBox);
}

// Copies `from` to `to` through a temporary file beside the target, so that a run that dies
// half-way never leaves a truncated program under the final name: the uninstaller in the
// Windows directory is never replaced once it is there.
bool CopyIntoPlace(const std::string& from, const std::string& to) {
  const std::string temporary = to + ".~copy";
  if (!platform::CopyFile(from, temporary, false)) {
    // A full disk leaves the temporary cut short, or empty.
    platform::DeleteFile(temporary);
    return false;
  }
  if (platform::MoveFile(temporary, to, false)) return true;
  platform::DeleteFile(temporary);
  // Someone else put the file there meanwhile: it exists, which is all that counts.
  return platform::FileExists(to);
}

std::string UninstallerPath() { return platform::GetWindowsDirectory() + "\\vlmuinst.exe"; }
std::string WithoutBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}
std::string UninstallEntryKey() { return std::string(kUninstallListKey) + "\\" + Run().SystemName; }

// A [Params] value of setup.idf, trimmed; empty when the definition does not name it.
std::string DefinitionParam(const char* name) {
  if (Run().SetupIDF == nullptr) return {};
  const TIDFSection* params = Run().SetupIDF->FindSection("Params");
  const TIDFParam* param = params ? params->FindParam(name) : nullptr;
  return param ? Trim(param->AsString()) : std::string();
}

std::string InstallDateText() {
  const platform::LocalTime now = platform::GetLocalTime();
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", now.year, now.month, now.day);
  return text;
}
std::string SetupCopyPath(const std::string& install_path) {
  return install_path + "\\EXE\\setup.exe";
}

}  // namespace

std::vector<TUninstallCopy> UninstallCopies(const std::string& install_path, bool afresh) {
  std::vector<TUninstallCopy> copies;
  const std::string inside = platform::UpperName(install_path) + "\\";
  auto add = [&](std::initializer_list<std::string> sources, const std::string& target) {
    const bool replaced = afresh && platform::UpperName(target).rfind(inside, 0) == 0;
    if (!replaced && platform::FileExists(target)) return;
    for (const std::string& source : sources) {
      if (!platform::FileExists(source)) continue;
      copies.push_back({source, target});
      return;
    }
  };
  const std::string& start = Run().StartDir;
  // The medium's programs may be host programs without the ".exe" of their Windows names;
  // the copies get the names the uninstall entry and uninst.idf give them.
  add({install_path + "\\vlmuinst.exe", start + "\\vlmuinst.exe", start + "\\vlmuinst"},
      UninstallerPath());
  add({start + "\\setup.exe", start + "\\setup"}, SetupCopyPath(install_path));
  add({start + "\\setup.idf"}, install_path + "\\EXE\\setup.idf");
  return copies;
}

int64_t UninstallCopyBytes(const std::string& install_path, bool afresh) {
  int64_t bytes = 0;
  for (const TUninstallCopy& copy : UninstallCopies(install_path, afresh)) {
    bytes += std::max<int64_t>(platform::GetFileSize(copy.From), 0);
  }
  return bytes;
}

bool WriteReg(TProgressThread& worker) {
  LogLine(" IN function WRITEREG");
  bool result = true;
  worker.SetCaption("Изменение реестра", "Change registry");
  worker.SetPosition(0);
  if (!worker.CheckCancel()) return true;
  const TWizardFields& wizard = worker.Wizard();
  try {
    auto registry = OpenRegistry();
    // A new installation of such a system replaces every record of the old one.
    if (Run().SetupType == 1 && registry->KeyExists(RegRoot::kLocalMachine, kVelmoraKey)) {
      registry->DeleteKey(RegRoot::kLocalMachine, kVelmoraKey);
    }
    // A new installation starts its record of installed subsystems afresh. The key is there
    // only when an earlier run was interrupted after registering, and its values name what
    // that run installed, not what this one will.
    registry->DeleteKey(RegRoot::kLocalMachine, kSubSystemsKey);
    const platform::RegKey key = registry->CreateKey(RegRoot::kLocalMachine, kVelmoraKey);
    registry->SetValue(key, "Path", RegValue::Sz(wizard.InstallPath));
    if (worker.ReportProgress(20, worker.Caption())) {
      registry->SetValue(key, "Program Group", RegValue::Sz(wizard.ProgramGroup));
      registry->SetValue(key, "DestDir", RegValue::Sz(platform::GetCurrentDirectory()));
      worker.ReportProgress(40, worker.Caption());
    }
  } catch (const ERegistryError&) {
    ShowCannotChangeRegistry();
    result = false;
  }
  LogLine(" OUT function WRITEREG");
  return result;
}

bool RegisterComp(TProgressThread& worker) {
  LogLine(" IN function REGISTERCOMP");
  bool result = true;
  try {
    auto registry = OpenRegistry();
    const platform::RegKey key = registry->CreateKey(RegRoot::kLocalMachine, kSubSystemsKey);
    if (!worker.ReportProgress(40, worker.Caption())) return true;
    result = worker.Wizard().InstallTree->UpdateSubsystemRegistry(*registry, key,
                                                                  kRegisterSubsystems);
    if (!worker.Terminated()) worker.ReportProgress(100, worker.Caption());
  } catch (const ERegistryError&) {
    result = false;
  }
  // Subsystems missing from the record would be taken for not installed by every later run.
  if (!result) ShowCannotChangeRegistry();
  RunAndWait("reg", platform::RegImportArguments("OID_ZUP_3.reg"), kSwHide);
  LogLine(" OUT function REGISTERCOMP");
  return result;
}

bool AddDelRegComp(TProgressThread& worker, int mode) {
  LogLine(" IN function ADDDELREGCOMP");
  worker.SetCaption("Изменение реестра", "Change of the registry");
  worker.SetPosition(0);
  if (!worker.CheckCancel()) return true;
  TWizardFields& wizard = worker.Wizard();
  bool result = true;
  try {
    auto registry = OpenRegistry();
    if (mode == kRegisterComponents) {
      const platform::RegKey key = registry->CreateKey(RegRoot::kLocalMachine, kSubSystemsKey);
      LogLine(" registering components in registry");
      result = wizard.InstallTree->UpdateSubsystemRegistry(*registry, key, kRegisterSubsystems);
      if (result) LogLine(" registering components in registry successful");
      if (!worker.ReportProgress(40, worker.Caption())) return true;
    }
    if (mode == kUnregisterComponents) {
      if (auto key = registry->OpenKey(RegRoot::kLocalMachine, kSubSystemsKey)) {
        LogLine(" unregistering components from registry");
        result = wizard.UninstallTree->UpdateSubsystemRegistry(*registry, *key,
                                                               kUnregisterSubsystems);
        if (result) LogLine(" unregistering components from registry successful");
        if (!worker.ReportProgress(80, worker.Caption())) return true;
      }
    }
  } catch (const ERegistryError&) {
    result = false;
  }
  // A record that disagrees with the files makes the next run offer the wrong changes.
  if (!result) ShowCannotChangeRegistry();
  if (!worker.Terminated()) worker.ReportProgress(100, worker.Caption());
  LogLine(" OUT function ADDDELREGCOMP");
  return result;
}

bool ClearRegistry(TProgressThread& worker) {
  worker.SetCaption("Изменение реестра", "change of the registry");
  if (!worker.ReportProgress(0, worker.Caption())) return true;
  bool deleted = false;
  try {
    auto registry = OpenRegistry();
    if (registry->KeyExists(RegRoot::kLocalMachine, kVelmoraKey)) {
      deleted = registry->DeleteKey(RegRoot::kLocalMachine, kVelmoraKey);
      if (!deleted) throw ERegistryError("key vanished");
    }
  } catch (const ERegistryError&) {
    BilingualMessageBox("Ошибка удаления данных из реестра",
                        "error of deleting of the data from registry", Run().ErrorCaption,
                        kErrorBox);
    return false;
  }
  if (deleted) {
    if (!worker.ReportProgress(100, worker.Caption())) return true;
    LogLine(" registry cleared successful");
  }
  return true;
}

bool UninstallCopy(TProgressThread& worker) {
  LogLine(" IN procedure UNINSTALLCOPY");
  const TWizardFields& wizard = worker.Wizard();
  bool result = true;
  for (const TUninstallCopy& copy : UninstallCopies(wizard.InstallPath)) {
    if (CopyIntoPlace(copy.From, copy.To)) continue;
    // Typically a full disk: an uninstall entry would name a program that is not there.
    BilingualMessageBox("Ошибка записи " + copy.To, "error of writing " + copy.To,
                        Run().ErrorCaption, kErrorBox);
    result = false;
    break;
  }
  if (result) result = WriteUninstallDefinition(wizard);
  const std::string uninstaller = UninstallerPath();
  if (!result) {
    LogLine(" uninstall entry not written");
  } else if (Trim(Run().SystemName).empty()) {
    // Without a system name the entry's key would be the uninstall list's own key, and its
    // two values would land among every other program's entries.
    LogLine(" no system name: uninstall entry not written");
  } else if (!platform::FileExists(uninstaller) ||
             !platform::FileExists(SetupCopyPath(wizard.InstallPath))) {
    // Neither the medium nor the Windows directory had the program: an entry would fail,
    // and without one the installation cannot be removed the registered way.
    LogLine(" uninstall entry not written: " + uninstaller + " or " +
            SetupCopyPath(wizard.InstallPath) + " does not exist");
    result = false;
  } else {
    try {
      auto registry = OpenRegistry();
      const platform::RegKey key = registry->CreateKey(RegRoot::kLocalMachine, UninstallEntryKey());
      const std::string command = uninstaller + " " + wizard.InstallPath + "\\uninst.idf";
      registry->SetValue(key, "DisplayName", RegValue::Sz(Run().SystemName));
      registry->SetValue(key, "UnInstallString", RegValue::Sz(command));
      // What the control panel and fleet tools read beside the two values above: detection
      // rules by version, the size, and a removal command line that asks nothing.
      registry->SetValue(key, "DisplayVersion", RegValue::Sz(UninstallDisplayVersion()));
      registry->SetValue(key, "Publisher", RegValue::Sz(UninstallPublisher()));
      registry->SetValue(key, "InstallLocation", RegValue::Sz(WithoutBackslash(wizard.InstallPath)));
      registry->SetValue(key, "DisplayIcon", RegValue::Sz(SetupCopyPath(wizard.InstallPath)));
      registry->SetValue(key, "InstallDate", RegValue::Sz(InstallDateText()));
      registry->SetValue(key, "QuietUninstallString", RegValue::Sz(command + " /quiet"));
      registry->SetValue(key, "EstimatedSize",
                         RegValue::Dword(InstalledKilobytes(wizard.InstallPath)));
    } catch (const ERegistryError&) {
      ShowCannotChangeRegistry();
      result = false;
    }
  }
  if (result) LogLine(" uninstall copy successful");
  LogLine(" OUT procedure UNINSTALLCOPY");
  return result;
}

std::string UninstallDisplayVersion() {
  const std::string named = DefinitionParam("Version");
  return named.empty() ? std::string(VLM_VERSION) : named;
}

std::string UninstallPublisher() {
  const std::string named = DefinitionParam("Company Name");
  return named.empty() ? std::string(VLM_PUBLISHER) : named;
}

uint32_t InstalledKilobytes(const std::string& install_path) {
  const int64_t bytes = platform::TreeBytes(WithoutBackslash(install_path));
  const int64_t kilobytes = (bytes + 1023) / 1024;
  return static_cast<uint32_t>(std::min<int64_t>(kilobytes, UINT32_MAX));
}

void UpdateEstimatedSize(const std::string& install_path) {
  if (Trim(Run().SystemName).empty()) return;
  try {
    auto registry = OpenRegistry();
    // Only an entry this installation wrote: a change never makes one.
    const auto key = registry->OpenKey(RegRoot::kLocalMachine, UninstallEntryKey());
    if (!key) return;
    const auto command = registry->QueryValue(*key, "UnInstallString");
    if (!command ||
        !NamesDefinition(command->text, WithoutBackslash(install_path) + "\\uninst.idf")) {
      return;
    }
    registry->SetValue(*key, "EstimatedSize", RegValue::Dword(InstalledKilobytes(install_path)));
  } catch (const ERegistryError& error) {
    LogLine(std::string(" the uninstall entry's size cannot be written: ") + error.what());
  }
}

bool WriteUninstallDefinition(const TWizardFields& wizard) {
  TIDFTextFile file;
  TIDFSection* uninstall = file.AddSection("Uninstall");
  uninstall->AddParam("FileName")->SetString(wizard.InstallPath + "\\EXE\\Setup.exe");
  file.AddSection("Directories")->AddParam(wizard.InstallPath);
  if (Run().SetupType == 1) uninstall->AddParam("ParamStr")->SetString("UNINSTALL");
  const std::string path = wizard.InstallPath + "\\uninst.idf";
  if (file.SaveToFile(path)) return true;
  BilingualMessageBox("Ошибка записи " + path, "error of writing " + path,
                      Run().ErrorCaption, kErrorBox);
  return false;
}

bool MarkActionStarted(const TPendingAction& action) {
  if (!WritePendingAction(action)) {
    ShowCannotChangeRegistry();
    return false;
  }
  LogLine(std::string(" action in progress: ") + PendingKindName(action.Action) + " " +
          action.Path + (action.LibrariesDone ? " (libraries done)" : ""));
  return true;
}

bool MarkActionStarted(TPendingKind kind, const std::string& install_path,
                       const std::string& program_group) {
  std::string path = install_path;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return MarkActionStarted(TPendingAction{kind, path, program_group, Run().SystemName});
}

void FlushRecords() {
  try {
    auto registry = OpenRegistry();
    for (const char* path : {"\\Software", kEnvironmentKey}) {
      if (auto key = registry->OpenKey(RegRoot::kLocalMachine, path)) registry->Flush(*key);
    }
  } catch (const ERegistryError& error) {
    LogLine(std::string(" the registry cannot be written to disk: ") + error.what());
  }
}

int RemoveUninstallEntries(const std::string& definition) {
  int removed = 0;
  try {
    auto registry = OpenRegistry();
    const auto list = registry->OpenKey(RegRoot::kLocalMachine, kUninstallListKey);
    if (!list) return 0;
    for (const std::string& name : registry->EnumKeys(*list)) {
      const std::string entry_path = std::string(kUninstallListKey) + "\\" + name;
      const auto entry = registry->OpenKey(RegRoot::kLocalMachine, entry_path);
      if (!entry) continue;
      const auto command = registry->QueryValue(*entry, "UnInstallString");
      // Only this installation's entry: another installation of the system elsewhere, or
      // another program, keeps its own.
      if (!command || !NamesDefinition(command->text, definition)) continue;
      registry->DeleteKey(RegRoot::kLocalMachine, entry_path);
      LogLine(" uninstall entry removed: " + name);
      ++removed;
    }
    if (removed > 0) registry->Flush(*list);
  } catch (const ERegistryError& error) {
    LogLine(std::string(" the uninstall entry cannot be removed: ") + error.what());
  }
  return removed;
}

bool NamesDefinition(const std::string& command_line, const std::string& definition) {
  std::string command = platform::UpperName(Trim(command_line));
  while (!command.empty() && (command.back() == '"' || command.back() == ' ')) command.pop_back();
  const std::string wanted = platform::UpperName(Trim(definition));
  if (wanted.empty() || command.size() < wanted.size() ||
      command.compare(command.size() - wanted.size(), wanted.size(), wanted) != 0) {
    return false;
  }
  // The definition is the uninstaller's argument, not the end of a longer path.
  const size_t at = command.size() - wanted.size();
  return at == 0 || command[at - 1] == ' ' || command[at - 1] == '"';
}

bool RunsAsInstalledCopy(const std::string& install_path) {
  std::string start = Run().StartDir;
  while (!start.empty() && start.back() == '\\') start.pop_back();
  std::string directory = install_path;
  while (!directory.empty() && directory.back() == '\\') directory.pop_back();
  return !directory.empty() && platform::EqualNames(start, directory + "\\EXE");
}

void RemoveUninstallerTemporary() {
  const std::string temporary = UninstallerPath() + ".~copy";
  if (platform::FileExists(temporary)) platform::DeleteFile(temporary);
}

bool MarkActionFinished() {
  if (!ClearPendingAction()) {
    ShowCannotChangeRegistry();
    return false;
  }
  LogLine(" action finished");
  return true;
}

void MarkUninstalled() {
  auto registry = OpenRegistry();
  const platform::RegKey key = registry->CreateKey(RegRoot::kCurrentUser, kUninstallMarkerKey);
  registry->SetValue(key, "SystemName", RegValue::Sz(Run().SystemName));
}

std::string ReadInstallPath() {
  try {
    auto registry = OpenRegistry();
    if (auto key = registry->OpenKey(RegRoot::kLocalMachine, kVelmoraKey)) {
      const auto value = registry->QueryValue(*key, "Path");
      return value ? value->text : std::string();
    }
  } catch (const ERegistryError&) {
  }
  LogLine(" VLM path not found");
  return {};
}

bool RunAndWait(const std::string& program, const std::string& arguments, int show_state) {
  std::string command_line = program + " " + arguments;
  if (command_line.size() > kMaxCommandLine) command_line.resize(kMaxCommandLine);
  platform::StartupInfo startup;
  startup.show_window = show_state;
  if (show_state == kSwHide) {
    // A hidden tool says nothing on setup's console: what it writes goes to the log.
    std::string output;
    if (platform::RunAndCapture(command_line, startup, &output) < 0) return false;
    std::string line;
    for (size_t start = 0; start < output.size();) {
      const size_t end = std::min(output.find('\n', start), output.size());
      line = output.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) LogLine(" " + program + ": " + line);
      start = end + 1;
    }
    return true;
  }
  platform::Process process;
  if (!platform::CreateProcess(command_line, startup, &process)) return false;
  process.Wait(platform::kInfinite);
  return true;
}

}  // namespace vlm
