// A front end of setup as the program entry sees it: the run's boxes and dialogs (FrontEnd)
// and the message loop that shows the background window and the wizard until the background
// closes.
#pragma once

#include <memory>
#include <string>

#include "setup/startup/front_end.h"
#include "setup/ui/wizard_host.h"

namespace vlm {

class TfmBackGrnd;
class TfmInstDlg;

class TSetupApplication : public TWizardHost {
 public:
  // The front end that shows the run's boxes, progress window and dialogs.
  virtual std::shared_ptr<FrontEnd> Windows() = 0;
  // Runs the message loop until the background window closes. Exceptions that escape an
  // event handler go to background.LogException and the loop goes on.
  virtual void RunLoop(TfmBackGrnd& background, TfmInstDlg& wizard) = 0;
};

// The Qt front end, defined by setup/ui/qt when it is built (VLM_HAVE_QT_FRONT_END): returns
// none, with the reason in `why_not`, when no display is available.
std::unique_ptr<TSetupApplication> MakeQtApplication(int& argc, char** argv,
                                                     std::string* why_not);

// The native Win32 front end, defined by setup/ui/win32 in the Windows builds
// (VLM_HAVE_WIN32_FRONT_END).
std::unique_ptr<TSetupApplication> MakeWin32Application(std::string* why_not);

}  // namespace vlm
