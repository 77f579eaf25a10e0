// The launcher menu of the distribution medium: reads "Run.inf" and starts its programs.
#include "install/run_list.h"
#include "install/win32/launcher_window.h"
#include "platform/directories.h"
#include "platform/win32_ui/wide_text.h"

// Loads the menu from "Run.inf" and keeps the launcher window open over it until the user ends it.
// The result is 1 when the menu file does not exist and otherwise 0, even if an entry failed to
// start.
int main() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  vlm::launcher::TRunList list;
  if (!list.LoadRunFile("Run.inf", vlm::platform::GetCurrentDirectory())) {
    MessageBoxW(nullptr, vlm::win32::WideFromUtf8("Ошибка загрузки файла Run.inf").c_str(),
                vlm::win32::WideFromUtf8("Ошибка").c_str(), MB_TASKMODAL | MB_ICONERROR);
    return 1;
  }
  vlm::launcher::TLauncherWindow window(list, vlm::launcher::StartProgram);
  window.Run();
  return 0;
}
