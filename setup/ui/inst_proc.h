// The progress window TfmInstProc as logic: its texts, the timer's copy of the worker's
// progress and the Cancel button.
#pragma once

#include <cstdint>
#include <string>

namespace vlm {

class ProgressSource;

class TfmInstProc {
 public:
  // Creation runs FormCreate; `mode` is the wizard's Mode.
  TfmInstProc(ProgressSource& source, int32_t mode);

  std::string Caption;
  std::string BtnCancel;
  std::string ProcessMesLabel;
  int32_t ProgressBar = 0;  // 0..100
  bool Visible = false;
  bool Timer1Enabled = false;

  void FormCreate(int32_t mode);
  // Shows `position` (held to 0..100) on the bar and `caption` in the label (an empty one
  // keeps the last text); returns whether the shown texts changed.
  bool SetProgress(int32_t position, const std::string& caption);
  // Every 200 ms: while visible, copies the worker's caption and position (under its
  // progress lock, through the source) into the label and the bar. Returns whether the
  // shown texts changed.
  bool Timer1Timer();
  // Asks whether to abort while the worker and the libraries' threads are paused; a Yes
  // asks the worker to terminate. Returns whether the answer was Yes.
  bool BtnCancelClick();
  // The close box (and Alt+F4) asks the same question as Cancel and Escape; the window stays
  // whatever the answer: hidden, it would leave the run with neither progress nor Cancel.
  // Returns whether the answer was Yes.
  bool FormCloseQuery() { return BtnCancelClick(); }

 private:
  ProgressSource& source_;
};

// The abort question's texts.
extern const char* const kAbortQuestionEnglish;

}  // namespace vlm
