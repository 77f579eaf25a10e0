// The background window's logic.
#include "setup/ui/back_grnd.h"

#include "platform/errors.h"
#include "platform/host_path.h"
#include "platform/message_box.h"
#include "platform/unzip_support.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "setup/ui/inst_dlg.h"

namespace vlm {

std::string ErrorClassName(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for foreign types, so a std::runtime_error, for
  // example, is reported as "Exception".
  if (auto* own = dynamic_cast<const Exception*>(&error)) return own->ClassName();
  return "Exception";
}

TfmBackGrnd::TfmBackGrnd() { FormCreate(); }

void TfmBackGrnd::FormCreate() {
  UpdateCaptions();
  BackImageFile.clear();
  const std::string program = platform::ProgramHostDirectory();
  if (!program.empty() && platform::HostFileExists(program + "/logo.bmp")) {
    BackImageFile = program + "/logo.bmp";
  }
}

// Language 1 selects the English caption and any other value the Russian one. Both texts are read
// from the run state at the time of the call, so a later change of SystemName needs another call.
void TfmBackGrnd::UpdateCaptions() {
  const RunState& run = Run();
  Caption = (run.Language == 1 ? std::string("Installation of system ")
                               : "Установка системы ") +
            run.SystemName;
  TopLabel = run.SystemName;
}

bool TfmBackGrnd::StartTimerTimer(TfmInstDlg& wizard) {
  // Switched off before anything else, so the timer fires once even when the wizard stays hidden.
  StartTimerEnabled = false;
  if (Run().ContinueMode) return false;
  wizard.Visible = true;
  return true;
}

void TfmBackGrnd::LogException(const std::exception& error) {
  const std::string name = ErrorClassName(error);
  // Logged before the box opens, so the record exists while the box waits for the user.
  LogLine(" AppExcept    " + name + " : " + error.what());
  const std::string text = name + " : " + error.what();
  // The lambda holds text by reference, so Invoke has to finish running it before this function
  // returns.
  Dispatcher::Instance().Invoke([&] {
    CurrentFrontEnd().MessageBox(text, text, "", platform::kMbTaskModal | platform::kMbIconError);
  });
}

}  // namespace vlm
