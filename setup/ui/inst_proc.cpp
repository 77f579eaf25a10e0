// The progress window's logic.
#include "setup/ui/inst_proc.h"

#include <algorithm>

#include "platform/message_box.h"
#include "setup/engine/progress_thread.h"
#include "setup/startup/front_end.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {

const char* const kAbortQuestionEnglish =
    "Installation is not complete.\r\nThe system will be installed uncorrectly.\r\n\r\n"
    "Abort installation?";

TfmInstProc::TfmInstProc(ProgressSource& source, int32_t mode) : source_(source) {
  FormCreate(mode);
}

void TfmInstProc::FormCreate(int32_t mode) {
  const RunState& run = Run();
  const bool english = run.Language == 1;
  BtnCancel = english ? "Cancel" : "Отмена";
  switch (mode) {
    case kModeAddDelete:
      Caption = english ? "Add/Delete subsystems " : "Добавление/Удаление подсистем ";
      break;
    case kModeUninstall:
      Caption = english ? "Uninstallation of system " : "Деинсталляция системы ";
      break;
    default:
      Caption = english ? "Installation of system " : "Установка системы ";
      break;
  }
  Caption += run.SystemName;
  Timer1Enabled = true;
}

bool TfmInstProc::Timer1Timer() {
  if (!Visible) return false;
  int32_t position = 0;
  std::string caption;
  source_.ReadProgress(position, caption);
  return SetProgress(position, caption);
}

bool TfmInstProc::SetProgress(int32_t position, const std::string& caption) {
  position = std::clamp(position, 0, 100);
  // A report without a text (a plug-in's closing 100 %, a step that only moves the bar)
  // leaves the last text standing instead of an empty status line.
  const std::string& shown = caption.empty() ? ProcessMesLabel : caption;
  const bool changed = position != ProgressBar || shown != ProcessMesLabel;
  ProcessMesLabel = shown;
  ProgressBar = position;
  return changed;
}

bool TfmInstProc::BtnCancelClick() {
  // The worker is paused at its next checkpoint (its pause gate), never stopped where it
  // stands: stopped inside its progress lock it would hang the timer, and a terminate
  // request made while it is held at an arbitrary point could be overwritten. The question
  // does not wait for the worker to reach the gate. While the libraries ask their own
  // questions the worker already waits for this thread and is left alone.
  bool yes = false;
  bool paused_worker = false;
  bool paused_libraries = false;
  try {
    const bool asking = source_.LibrariesAsking();
    source_.SuspendLibraries();
    paused_libraries = true;
    if (!asking) {
      source_.PauseWorker();
      paused_worker = true;
    }
    yes = BilingualMessageBox("Установка не закончена.\r\nСистема будет установлена "
                                   "некорректно.\r\n\r\nПрервать установку?",
                              kAbortQuestionEnglish, Run().QuestionCaption,
                              platform::kMbTaskModal | platform::kMbYesNo) == platform::kIdYes;
    if (yes) source_.RequestCancel();
  } catch (...) {
    // Whatever failed on the way, the worker and the libraries run on.
  }
  try {
    if (paused_worker) source_.ResumeWorker();
    if (paused_libraries) source_.ResumeLibraries();
  } catch (...) {
  }
  return yes;
}

}  // namespace vlm
