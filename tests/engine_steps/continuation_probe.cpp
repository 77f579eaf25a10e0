// Stands in for setup on both sides of a 9x restart, so that `machine boot` can be tested
// with the real continuation shortcut.
//
//   continuation_probe --save INSTALLDIR   saves temp.inf and the start-up shortcut (which
//                                          names this program) and asks for the restart
//   continuation_probe PATH OF TEMP.INF    what setup's entry and its continuation run do
//                                          first: remove the shortcut, load temp.inf, read the
//                                          saved state; then writes what it read to
//                                          INSTALLDIR\continued.txt
#include <memory>
#include <string>

#include "platform/directories.h"
#include "platform/emulated/path_map.h"
#include "platform/files.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/continuation.h"
#include "setup/engine/engine_steps.h"
#include "setup/engine/progress_thread.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/run_state.h"

int main(int argc, char** argv) {
  using namespace vlm;
  if (argc == 3 && std::string(argv[1]) == "--save") {
    TWizardFields wizard;
    wizard.InstallPath = argv[2];
    wizard.ProgramGroup = "Velmora";
    for (int32_t number : {1, 2}) {
      auto node = std::make_unique<TSysNode>();
      node->Info.Number = number;
      node->Info.SectionName = "S" + std::to_string(number);
      node->Info.ShortName = "Subsystem " + std::to_string(number);
      wizard.InstallTree->AddNode(std::move(node));
    }
    wizard.InstallTree->DeselectAll();
    Run().SystemName = "Probe";
    Run().SetupType = 1;
    TProgressThread worker(wizard, MakeStandardEngineSteps());
    MakeSaveInt(worker);
    RebootWindows();
    return 0;
  }
  if (argc < 2) return 2;
  // The entry joins the parameters with single blanks.
  std::string command_line;
  for (int i = 1; i < argc; ++i) command_line += (i > 1 ? " " : "") + std::string(argv[i]);
  RemoveContinuationLink();
  Run().ContinueMode = true;
  TIDFTextFile file;
  if (!file.LoadFromFile(command_line)) return 3;
  Run().SetupIDF = &file;
  TWizardFields wizard;
  TProgressThread worker(wizard, MakeStandardEngineSteps());
  ReadSavedInformation(worker);
  const std::string report = "system=" + Run().SystemName + "\npath=" + wizard.InstallPath +
                             "\ndirectory=" + platform::GetCurrentDirectory() +
                             "\nsetup type=" + std::to_string(Run().SetupType) +
                             "\nsubsystems=" + std::to_string(wizard.InstallTree->AllNodes.size()) +
                             "\n";
  return platform::ReplaceFileAtomically(wizard.InstallPath + "\\continued.txt", report) ? 0 : 4;
}
