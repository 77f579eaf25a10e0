// The unattended front end: runs the wizard's logic from an answer file (VLM_ANSWERS), with
// no display and no terminal input. Boxes are answered from the file's [Answers] section or
// with their safe answer, progress goes to stdout as lines, Ctrl-C is the Cancel button's Yes.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "setup/ui/answer_file.h"
#include "setup/ui/application.h"

namespace vlm {

class TfmInstProc;

class TUnattendedFrontEnd : public FrontEnd,
                            public TSetupApplication,
                            public std::enable_shared_from_this<TUnattendedFrontEnd> {
 public:
  explicit TUnattendedFrontEnd(TAnswerFile answers);
  ~TUnattendedFrontEnd() override;

  // --- FrontEnd ------------------------------------------------------------------------------
  int MessageBox(const std::string& russian, const std::string& english,
                 const std::string& title, uint32_t flags) override;
  void CreateProgress(ProgressSource& source) override;
  void ShowProgress() override;
  void HideProgress() override;
  void UpdateProgress(int32_t position, const std::string& caption) override;
  void FreeProgress() override;
  int SameNamedFileReport(const std::string& russian, const std::string& english) override;
  int ChooseDirectory(std::string& directory, const std::string& wanted_file) override;

  // --- TSetupApplication -------------------------------------------------------------------
  std::shared_ptr<FrontEnd> Windows() override { return shared_from_this(); }
  void RunLoop(TfmBackGrnd& background, TfmInstDlg& wizard) override;
  void CloseBackground() override;
  void ShowErrorDialog(const std::string& text) override;

  // Drives the wizard's pages from the [Wizard] section until the worker starts or the
  // wizard closes. False when a step refused the file's choices (the run then ends).
  bool DrivePages(TfmInstDlg& wizard);
  // One 200 ms tick: a pending Ctrl-C, the progress line.
  void Tick();
  // What Ctrl-C does (the signal handler only sets the flag that Tick reads).
  void RequestInterrupt() { interrupt_.store(true); }
  // True when the answer file stopped the run.
  bool Refused() const { return refused_; }

  // Makes Ctrl-C reach RequestInterrupt of `front_end` for the rest of the run.
  static void InstallInterruptHandler(TUnattendedFrontEnd* front_end);

 private:
  bool Refuse(const TfmInstDlg& wizard, const std::string& reason);
  bool ApplyComponents(TfmInstDlg& wizard);
  std::string StateName() const;
  void LogAnswer(const std::string& subject, const std::string& word, bool from_file);

  TAnswerFile answers_;
  std::unique_ptr<TfmInstProc> progress_;
  std::map<std::string, int> asked_;  // (state, first English line) -> answers from the file
  std::atomic<bool> interrupt_{false};
  bool cancel_with_yes_ = false;
  bool source_directory_given_ = false;
  bool quit_ = false;
  bool refused_ = false;
};

}  // namespace vlm
