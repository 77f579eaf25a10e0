// Answer files: reading, matching boxes against them, and recording a run.
#include "setup/ui/answer_file.h"

#include <string_view>

#include "platform/codepage.h"
#include "platform/host_path.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/unzip_support.h"
#include "setup/idf/idf_param.h"
#include "setup/idf/idf_section.h"
#include "setup/startup/text.h"

namespace vlm {

// With no line end, find_first_of gives npos and substr returns the whole text.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

namespace {

// Where `text` stops being UTF-8 text (a malformed sequence or a NUL byte), or npos.
size_t FirstNonTextByte(std::string_view text) {
  static constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
  // DecodeUtf8 moves pos past the character it read, which is why the loop has no step of its own.
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t cp = platform::DecodeUtf8(text, pos);
    if (cp == 0) return start;
    // The decoder gives U+FFFD for a malformed sequence, but a text may also hold a real U+FFFD.
    // The bytes just consumed tell them apart: the real one is exactly EF BF BD.
    if (cp == 0xFFFD && text.substr(start, pos - start) != kReplacementUtf8) return start;
  }
  return std::string_view::npos;
}

}  // namespace

bool TAnswerFile::Load(const std::string& host_path, std::string* error) {
  // Returns false itself so that each check can refuse the file in one statement; error may be
  // null.
  auto fail = [&](const std::string& why) {
    if (error) *error = "the answer file " + host_path + " " + why;
    return false;
  };
  // A directory gets a message of its own: read as nothing, it would run setup with every
  // default instead of the choices someone meant to give.
  if (platform::HostDirectory().Open(host_path, false)) return fail("is a directory");
  std::string utf8;
  if (!platform::ReadHostFile(host_path, &utf8)) return fail("cannot be read");
  // The byte order mark some editors put in front of UTF-8 text is no part of the text.
  if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
  if (const size_t at = FirstNonTextByte(utf8); at != std::string::npos) {
    return fail("is not UTF-8 text (byte " + std::to_string(at) + ")");
  }
  LoadFromText(utf8);
  return true;
}

void TAnswerFile::LoadFromText(const std::string& utf8) {
  size_t start = 0;
  bool first = true;
  // The test is <= so that the text after the last LF is handled too: "A\n" passes "A" and then an
  // empty line to ParseLine, and an empty text passes one empty line. The break on npos ends the
  // loop.
  while (start <= utf8.size()) {
    size_t end = utf8.find('\n', start);
    std::string line = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A definition file's header line is welcome but not required.
    if (!(first && line.rfind("IDF-", 0) == 0)) file_->ParseLine(line);
    first = false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

std::optional<std::string> TAnswerFile::Wizard(const std::string& key) const {
  const TIDFSection* section = file_->FindSection("Wizard");
  if (!section) return std::nullopt;
  const TIDFParam* param = section->FindParam(key);
  if (!param) return std::nullopt;
  return Trim(param->AsString());
}

// The English text is tried against all keys first, and the Russian one only if no key matched it,
// so a short English match beats a longer Russian one. With the keys "Directory" and "Directory
// C:\A", a box that starts "Directory C:\A exists." takes the word of the second, whose 14
// characters beat 9.
std::optional<std::string> TAnswerFile::Answer(const std::string& russian,
                                               const std::string& english) const {
  const TIDFSection* section = file_->FindSection("Answers");
  if (!section) return std::nullopt;
  for (const std::string* text : {&english, &russian}) {
    const std::string subject = platform::UpperName(FirstLine(*text));
    const TIDFParam* best = nullptr;
    size_t best_length = 0;
    for (int i = 0; i < section->ParamCount(); ++i) {
      const TIDFParam* param = section->ParamAt(i);
      const std::string key = platform::UpperName(param->Name);
      // An empty key would be a prefix of every box. A key longer than the subject compares
      // unequal, so it needs no check of its own.
      if (key.empty() || subject.compare(0, key.size(), key) != 0) continue;
      // The strict comparison lets the first of two equally long keys win.
      if (!best || key.size() > best_length) {
        best = param;
        best_length = key.size();
      }
    }
    if (best) return Trim(best->AsString());
  }
  return std::nullopt;
}

// The word must belong to the button set of this box: "OK" for a Yes/No box gives none instead of
// a button the box does not have. Case and surrounding blanks do not matter.
std::optional<int> BoxButtonForWord(const std::string& word, uint32_t flags) {
  const std::string w = UpperAZ(Trim(word));
  // The low four bits of the flags hold the button set; icon, default-button and modality bits are
  // masked off so that they cannot spoil the match.
  switch (flags & 0x0F) {
    case platform::kMbYesNo:
      if (w == "YES") return platform::kIdYes;
      if (w == "NO") return platform::kIdNo;
      return std::nullopt;
    case platform::kMbOkCancel:
      if (w == "OK") return platform::kIdOk;
      if (w == "CANCEL") return platform::kIdCancel;
      return std::nullopt;
    case platform::kMbOk:
      if (w == "OK") return platform::kIdOk;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::string WordForBoxButton(int button) {
  switch (button) {
    case platform::kIdOk: return "OK";
    case platform::kIdCancel: return "Cancel";
    case platform::kIdYes: return "Yes";
    case platform::kIdNo: return "No";
    // An unlisted button is written as its number, for which BoxButtonForWord gives none when the
    // file is read back.
    default: return std::to_string(button);
  }
}

// The codes must stay the same as in WordForReportAnswer, since a recorded run is replayed by
// turning code into word there and word into code here.
std::optional<int> ReportAnswerForWord(const std::string& word) {
  const std::string w = UpperAZ(Trim(word));
  if (w == "CONTINUE") return 6;
  if (w == "CONTINUEALL") return 1;
  if (w == "ABORT") return 2;
  return std::nullopt;
}

std::string WordForReportAnswer(int answer) {
  switch (answer) {
    case 6: return "Continue";
    case 1: return "ContinueAll";
    case 2: return "Abort";
    default: return std::to_string(answer);
  }
}

// --- recording ---------------------------------------------------------------------------------

TAnswerRecorder::TAnswerRecorder(std::shared_ptr<FrontEnd> inner, std::string host_path)
    : inner_(std::move(inner)), path_(std::move(host_path)) {}

// Keeps one entry per key, in the order in which the boxes first appeared. Boxes with the same
// first line share an entry, and a later answer replaces the earlier one.
void TAnswerRecorder::Note(const std::string& english, const std::string& word) {
  // The file's reader cuts a name at its first "=": the key is what it will read back, and a
  // prefix of the box's text still matches it.
  std::string key = FirstLine(english);
  key = key.substr(0, key.find('='));
  // A text that begins with "=" has an empty key by now. What is skipped here is only missing from
  // the record; the caller still gets the button.
  if (key.empty() || key.front() == '[' || key.rfind("//", 0) == 0) return;
  for (auto& entry : answers_) {
    if (entry.first == key) {
      entry.second = word;
      return;
    }
  }
  answers_.emplace_back(key, word);
}

int TAnswerRecorder::MessageBox(const std::string& russian, const std::string& english,
                                const std::string& title, uint32_t flags) {
  // The inner front end answers first and its button is returned unchanged, so recording does not
  // alter the run.
  const int button = inner_->MessageBox(russian, english, title, flags);
  // A box with an OK button only needs no answer.
  if ((flags & 0x0F) != platform::kMbOk) Note(english, WordForBoxButton(button));
  return button;
}

int TAnswerRecorder::SameNamedFileReport(const std::string& russian, const std::string& english) {
  const int answer = inner_->SameNamedFileReport(russian, english);
  Note(english, WordForReportAnswer(answer));
  return answer;
}

int TAnswerRecorder::ChooseDirectory(std::string& directory, const std::string& wanted_file) {
  const int result = inner_->ChooseDirectory(directory, wanted_file);
  // The directory is read after the inner call, which may have changed it, and only when the
  // choice was confirmed. A later confirmed choice replaces an earlier one.
  if (result == platform::kIdOk) source_directory_ = directory;
  return result;
}

// Builds the whole file in memory and writes it in one call. The recorder stays as it was, so
// saving again later simply includes the newer answers.
bool TAnswerRecorder::Save(const std::map<std::string, std::string>& choices) const {
  TIDFTextFile file;
  TIDFSection* wizard = file.AddSection("Wizard");
  for (const auto& [key, value] : choices) wizard->AddParam(key)->SetString(value);
  if (source_directory_) wizard->AddParam("SourceDirectory")->SetString(*source_directory_);
  TIDFSection* answers = file.AddSection("Answers");
  for (const auto& [key, word] : answers_) answers->AddParam(key)->SetString(word);
  return platform::WriteHostFile(path_, file.Serialize());
}

}  // namespace vlm
