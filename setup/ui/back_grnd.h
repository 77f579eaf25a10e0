// The background window TfmBackGrnd as logic: its texts, the start of the wizard and the
// handler of exceptions that escape an event handler.
#pragma once

#include <exception>
#include <string>

namespace vlm {

class TfmInstDlg;

class TfmBackGrnd {
 public:
  // Creation runs FormCreate.
  TfmBackGrnd();

  std::string Caption;
  std::string TopLabel;
  // "logo.bmp" beside the program (host path) when there is one; empty: the BACKGROUND
  // picture.
  std::string BackImageFile;
  bool StartTimerEnabled = true;
  bool Visible = true;

  void FormCreate();
  // The caption and label once the wizard's creation has read the system's name.
  void UpdateCaptions();
  // The first timer tick after the message loop has started: shows the wizard unless the
  // run continues after a restart. Returns whether the wizard is to be shown.
  bool StartTimerTimer(TfmInstDlg& wizard);
  // Logs " AppExcept    CLASS : MESSAGE" and shows "CLASS : MESSAGE" in an error box.
  void LogException(const std::exception& error);
};

// The class name of an error as the class library reports it.
std::string ErrorClassName(const std::exception& error);

}  // namespace vlm
