// Answer files: the choices and answers of a run of setup, read by the unattended front end
// and written by any run that records itself (VLM_SAVEANSWERS).
//
// The file is UTF-8 text with CR LF or LF line ends, converted once to the system's code
// page and read with the definition-file rules: section [Wizard] holds the wizard's choices
// (Action, LicenceAccepted, Type, Directory, DefaultParameters, Components, ProgramGroup,
// SourceDirectory), section [Answers] the answers to message boxes and reports, each keyed by
// the English text of the box or its beginning.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "setup/idf/idf_text_file.h"
#include "setup/startup/front_end.h"

namespace vlm {

// The part of a box's text before its first CR or LF: the box's stable identifier.
std::string FirstLine(const std::string& text);

class TAnswerFile {
 public:
  // Reads the file at a host path (a leading byte order mark is skipped); false with a
  // reason when it cannot be read, is a directory, or is not UTF-8 text (a malformed
  // sequence or a NUL byte): such a file is refused, never taken for an empty one.
  bool Load(const std::string& host_path, std::string* error);
  void LoadFromText(const std::string& utf8);

  // A [Wizard] value, trimmed; none when the key is absent.
  std::optional<std::string> Wizard(const std::string& key) const;
  // The answer word for a box: its English text, then its Russian text, each cut at the first
  // CR or LF, against every key of [Answers]; the longest key that is a prefix wins, letters
  // compared without regard to case. None when no key matches.
  std::optional<std::string> Answer(const std::string& russian, const std::string& english) const;

 private:
  std::shared_ptr<TIDFTextFile> file_ = std::make_shared<TIDFTextFile>();
};

// Answer words and button codes. A word that the box cannot take gives none.
std::optional<int> BoxButtonForWord(const std::string& word, uint32_t flags);
std::string WordForBoxButton(int button);
std::optional<int> ReportAnswerForWord(const std::string& word);
std::string WordForReportAnswer(int answer);

// Records a run: wraps the run's front end, notes every answer given, and writes an answer
// file that replays the run.
class TAnswerRecorder : public FrontEnd {
 public:
  TAnswerRecorder(std::shared_ptr<FrontEnd> inner, std::string host_path);

  int MessageBox(const std::string& russian, const std::string& english,
                 const std::string& title, uint32_t flags) override;
  void CreateProgress(ProgressSource& source) override { inner_->CreateProgress(source); }
  void ShowProgress() override { inner_->ShowProgress(); }
  void HideProgress() override { inner_->HideProgress(); }
  void UpdateProgress(int32_t position, const std::string& caption) override {
    inner_->UpdateProgress(position, caption);
  }
  void FreeProgress() override { inner_->FreeProgress(); }
  int SameNamedFileReport(const std::string& russian, const std::string& english) override;
  int ChooseDirectory(std::string& directory, const std::string& wanted_file) override;

  // Writes the file: [Wizard] from `choices` and the recorded source directory, [Answers]
  // with the last answer given to each box. False when it cannot be written.
  bool Save(const std::map<std::string, std::string>& choices) const;

 private:
  std::shared_ptr<FrontEnd> inner_;
  std::string path_;
  std::vector<std::pair<std::string, std::string>> answers_;  // first English line, word
  std::optional<std::string> source_directory_;
  void Note(const std::string& key, const std::string& word);
};

}  // namespace vlm
