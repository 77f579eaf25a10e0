// The restart on Windows 9x: the state saved for the run after it, the start-up shortcut
// that begins that run, the restart request, and reading the saved state back.
#include "setup/engine/continuation.h"

#include <exception>
#include <memory>
#include <vector>

#include "platform/directories.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/restart.h"
#include "platform/search_path.h"
#include "platform/system_info.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/program_group.h"
#include "setup/engine/progress_thread.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

constexpr uint32_t kErrorBox = platform::kMbTaskModal | platform::kMbIconError;

// The shortcut's file name (without ".lnk") in the start-up folder.
constexpr const char* kContinuationLinkName = "continue VLM Setup";

std::string TempInfPath(const TWizardFields& wizard) { return wizard.InstallPath + "\\temp.inf"; }

}  // namespace

std::string StartupFolderName() {
  const std::string folder = ShellFolderFromRegistry("Common Startup", "Startup");
  const size_t slash = folder.find_last_of('\\');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

bool MakeSaveInt(TProgressThread& worker) {
  LogLine(" IN procedure MAKESAVEINT");
  const TWizardFields& wizard = worker.Wizard();
  const RunState& run = Run();

  TIDFTextFile file;
  TIDFSection* params = file.AddSection("Params");
  params->AddParam("Directory")->SetString(platform::GetCurrentDirectory());
  params->AddParam("Sysname")->SetString(run.SystemName);
  params->AddParam("Path")->SetString(wizard.InstallPath);
  params->AddParam("Folder")->SetString(wizard.ProgramGroup);
  params->AddParam("Level")->SetInteger(wizard.QuestionLevel);
  params->AddParam("Language")->SetInteger(run.Language);
  // The continuation run registers the uninstaller; a system installed as a single
  // installation must register it with UNINSTALL, so the type has to survive the restart.
  if (run.SetupType != 0) params->AddParam("SetupType")->SetInteger(run.SetupType);
  if (wizard.InstallTree) wizard.InstallTree->SaveTree(file);

  // An old temp.inf is replaced whole, never merged (the save replaces it atomically).
  const std::string path = TempInfPath(wizard);
  if (!file.SaveToFile(path)) {
    // Without the saved state the shortcut would start a continuation that cannot load it.
    BilingualMessageBox("Ошибка записи " + path, "error of writing " + path,
                        run.ErrorCaption, kErrorBox);
    LogLine(" OUT procedure MAKESAVEINT");
    return false;
  }
  LogLine(" install information saved");

  try {
    // Target: this program on the medium; argument: temp.inf, unquoted, because the entry
    // joins the command-line parameters with single blanks again.
    const std::vector<std::string> entries = {platform::GetProgramFileName() + "|" + path +
                                              "||" + kContinuationLinkName};
    const TProgramGroupResult result =
        RunProgramGroupTask(kCreateLinks, StartupFolderName(), &entries, false);
    if (!result.ok) LogLine(" link created error - " + result.error);
    LogLine(" registry run was filled");
  } catch (const std::exception&) {
    // Without the shortcut the user starts setup with temp.inf by hand after the restart.
  }
  LogLine(" OUT procedure MAKESAVEINT");
  return true;
}

void AnnounceReboot(TProgressThread& /*worker*/) {
  BilingualMessageBox("Для продолжения инсталляции необходима перезагрузка системы",
                      "For continuation of installation system will be rebooted",
                      Run().QuestionCaption, platform::kMbTaskModal | platform::kMbIconWarning);
}

void RebootWindows() {
  // The machine needs no shutdown privilege for its restart: NT and 9x record the request
  // alike, and `machine boot` carries it out. When it cannot be recorded, setup simply ends.
  platform::GetVersionEx();
  platform::RebootWindows();
}

void RemoveContinuationLink() {
  try {
    const std::vector<std::string> entries = {std::string("|||") + kContinuationLinkName};
    RunProgramGroupTask(kDeleteLinks, StartupFolderName(), &entries, false);
  } catch (...) {
    // A shortcut left behind only starts setup once more with the same state.
  }
}

void ReadSavedInformation(TProgressThread& worker) {
  TWizardFields& wizard = worker.Wizard();
  RunState& run = Run();
  LogLine(" read saved information");
  wizard.Mode = kModeInstall;
  run.Language = 0;
  const TIDFTextFile* file = run.SetupIDF;
  if (const TIDFSection* params = file ? file->FindSection("Params") : nullptr) {
    if (const TIDFParam* p = params->FindParam("Sysname")) run.SystemName = p->AsString();
    if (const TIDFParam* p = params->FindParam("Language")) {
      run.Language = static_cast<uint8_t>(p->AsInteger());
    }
    LogLine(" system name is " + run.SystemName);
    if (const TIDFParam* p = params->FindParam("Directory")) {
      if (!platform::SetCurrentDirectory(p->AsString())) {
        throw EInOutError("Cannot change to the directory " + p->AsString());
      }
    }
    if (const TIDFParam* p = params->FindParam("Path")) {
      wizard.InstallPath = p->AsString();
      LogLine(" install path is " + wizard.InstallPath);
    }
    if (const TIDFParam* p = params->FindParam("Folder")) {
      wizard.ProgramGroup = p->AsString();
      LogLine(" program group is " + wizard.ProgramGroup);
    }
    if (const TIDFParam* p = params->FindParam("Level")) {
      wizard.QuestionLevel = p->AsInteger();
      LogLine(" question level is " + std::to_string(wizard.QuestionLevel));
    }
    // Saved only for a type other than 0; the uninstall registration of this run needs it.
    if (const TIDFParam* p = params->FindParam("SetupType")) {
      try {
        run.SetupType = StrToInt(Trim(p->AsString()));
      } catch (const EConvertError&) {
        // A type that is not a number is ignored, as when setup.idf is read.
      }
    }
  }
  auto install = std::make_unique<TSysTree>();
  install->LoadTree(file);
  install->DeselectAll();
  wizard.InstallTree = std::move(install);
  wizard.UninstallTree = std::make_unique<TSysTree>();
}

}  // namespace vlm
