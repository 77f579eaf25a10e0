// The installation's registry records, uninst.idf, and the uninstaller and setup copies.
#include "setup/engine/registry_records.h"

#include <memory>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/registry/registry.h"
#include "platform/system_info.h"
#include "setup/catalogue/installed_records.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/progress_thread.h"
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

// Copies `from` to `to` unless `to` exists; a failure is of no consequence.
void CopyIfMissing(const std::string& from, const std::string& to) {
  if (platform::FileExists(to) || !platform::FileExists(from)) return;
  platform::CopyFile(from, to, true);
}

}  // namespace

bool WriteReg(TProgressThread& worker) {
  LogLine(" IN function WRITEREG");
  bool result = true;
  worker.SetCaption(Ansi("Изменение реестра"), "Change registry");
  worker.SetPosition(0);
  if (!worker.CheckCancel()) return true;
  const TWizardFields& wizard = worker.Wizard();
  try {
    auto registry = OpenRegistry();
    // A new installation of such a system replaces every record of the old one.
    if (Run().SetupType == 1 && registry->KeyExists(RegRoot::kLocalMachine, kVelmoraKey)) {
      registry->DeleteKey(RegRoot::kLocalMachine, kVelmoraKey);
    }
    const platform::RegKey key = registry->CreateKey(RegRoot::kLocalMachine, kVelmoraKey);
    registry->SetValue(key, "Path", RegValue::Sz(wizard.InstallPath));
    if (worker.ReportProgress(20, worker.Caption())) {
      registry->SetValue(key, "Program Group", RegValue::Sz(wizard.ProgramGroup));
      registry->SetValue(key, "DestDir", RegValue::Sz(platform::GetCurrentDirectory()));
      worker.ReportProgress(40, worker.Caption());
    }
  } catch (const ERegistryError&) {
    BilingualMessageBox(Ansi("Не могу изменить реестр! Возможно вы не имеете достаточных прав"),
                        "error of change of the registry", Run().ErrorCaption, kErrorBox);
    result = false;
  }
  LogLine(" OUT function WRITEREG");
  return result;
}

bool RegisterComp(TProgressThread& worker) {
  LogLine(" IN function REGISTERCOMP");
  try {
    auto registry = OpenRegistry();
    const platform::RegKey key = registry->CreateKey(RegRoot::kLocalMachine, kSubSystemsKey);
    if (!worker.ReportProgress(40, worker.Caption())) return true;
    worker.Wizard().InstallTree->UpdateSubsystemRegistry(*registry, key, kRegisterSubsystems);
    if (!worker.Terminated()) worker.ReportProgress(100, worker.Caption());
  } catch (const ERegistryError&) {
    // Registration never stops a run.
  }
  RunAndWait("reg", "IMPORT OID_ZUP_3.reg", kSwHide);
  LogLine(" OUT function REGISTERCOMP");
  return true;
}

bool AddDelRegComp(TProgressThread& worker, int mode) {
  LogLine(" IN function ADDDELREGCOMP");
  worker.SetCaption(Ansi("Изменение реестра"), "Change of the registry");
  worker.SetPosition(0);
  if (!worker.CheckCancel()) return true;
  TWizardFields& wizard = worker.Wizard();
  try {
    auto registry = OpenRegistry();
    if (mode == kRegisterComponents) {
      const platform::RegKey key = registry->CreateKey(RegRoot::kLocalMachine, kSubSystemsKey);
      LogLine(" registering components in registry");
      wizard.InstallTree->UpdateSubsystemRegistry(*registry, key, kRegisterSubsystems);
      LogLine(" registering components in registry successful");
      if (!worker.ReportProgress(40, worker.Caption())) return true;
    }
    if (mode == kUnregisterComponents) {
      if (auto key = registry->OpenKey(RegRoot::kLocalMachine, kSubSystemsKey)) {
        LogLine(" unregistering components from registry");
        wizard.UninstallTree->UpdateSubsystemRegistry(*registry, *key, kUnregisterSubsystems);
        LogLine(" unregistering components from registry successful");
        if (!worker.ReportProgress(80, worker.Caption())) return true;
      }
    }
  } catch (const ERegistryError&) {
    // Registration never stops a run.
  }
  if (!worker.Terminated()) worker.ReportProgress(100, worker.Caption());
  LogLine(" OUT function ADDDELREGCOMP");
  return true;
}

bool ClearRegistry(TProgressThread& worker) {
  worker.SetCaption(Ansi("Изменение реестра"), "change of the registry");
  if (!worker.ReportProgress(0, worker.Caption())) return true;
  bool deleted = false;
  try {
    auto registry = OpenRegistry();
    if (registry->KeyExists(RegRoot::kLocalMachine, kVelmoraKey)) {
      deleted = registry->DeleteKey(RegRoot::kLocalMachine, kVelmoraKey);
      if (!deleted) throw ERegistryError("key vanished");
    }
  } catch (const ERegistryError&) {
    BilingualMessageBox(Ansi("Ошибка удаления данных из реестра"),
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

void UninstallCopy(TProgressThread& worker) {
  LogLine(" IN procedure UNINSTALLCOPY");
  const TWizardFields& wizard = worker.Wizard();
  const std::string windows = platform::GetWindowsDirectory();
  const std::string uninstaller = windows + "\\vlmuinst.exe";
  if (!platform::FileExists(uninstaller)) {
    const std::string beside = wizard.InstallPath + "\\vlmuinst.exe";
    CopyIfMissing(platform::FileExists(beside) ? beside : Run().StartDir + "\\vlmuinst.exe",
                  uninstaller);
  }
  // The medium's setup program is a host program without the ".exe" of its Windows name;
  // the copy gets the name uninst.idf gives it.
  const std::string exe_dir = wizard.InstallPath + "\\EXE";
  const std::string setup_exe = Run().StartDir + "\\setup.exe";
  CopyIfMissing(platform::FileExists(setup_exe) ? setup_exe : Run().StartDir + "\\setup",
                exe_dir + "\\setup.exe");
  CopyIfMissing(Run().StartDir + "\\setup.idf", exe_dir + "\\setup.idf");
  WriteUninstallDefinition(wizard);
  // Without a system name the entry's key would be the uninstall list's own key, and its
  // two values would land among every other program's entries.
  if (Trim(Run().SystemName).empty()) {
    LogLine(" no system name: uninstall entry not written");
    LogLine(" OUT procedure UNINSTALLCOPY");
    return;
  }
  try {
    auto registry = OpenRegistry();
    const platform::RegKey key = registry->CreateKey(
        RegRoot::kLocalMachine, std::string(kUninstallListKey) + "\\" + Run().SystemName);
    registry->SetValue(key, "DisplayName", RegValue::Sz(Run().SystemName));
    registry->SetValue(key, "UnInstallString",
                       RegValue::Sz(windows + "\\vlmuinst.exe " + wizard.InstallPath +
                                    "\\uninst.idf"));
  } catch (const ERegistryError&) {
    // The uninstall entry never stops a run.
  }
  LogLine(" uninstall copy successful");
  LogLine(" OUT procedure UNINSTALLCOPY");
}

bool WriteUninstallDefinition(const TWizardFields& wizard) {
  TIDFTextFile file;
  TIDFSection* uninstall = file.AddSection("Uninstall");
  uninstall->AddParam("FileName")->SetString(wizard.InstallPath + "\\EXE\\Setup.exe");
  file.AddSection("Directories")->AddParam(wizard.InstallPath);
  if (Run().SetupType == 1) uninstall->AddParam("ParamStr")->SetString("UNINSTALL");
  const std::string path = wizard.InstallPath + "\\uninst.idf";
  if (file.SaveToFile(path)) return true;
  BilingualMessageBox(Ansi("Ошибка записи ") + path, "error of writing " + path,
                      Run().ErrorCaption, kErrorBox);
  return false;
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
  platform::Process process;
  if (!platform::CreateProcess(command_line, startup, &process)) return false;
  process.Wait(platform::kInfinite);
  return true;
}

}  // namespace vlm
