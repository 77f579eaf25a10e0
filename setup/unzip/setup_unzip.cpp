// The installer's extractor: progress and cancel, damaged members, finished files.
#include "setup/unzip/setup_unzip.h"

#include "platform/attributes.h"
#include "platform/message_box.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {

// Only stores the callbacks. The reader's events stay unbound until Configure runs, so call it
// before extracting.
TSetupUnZip::TSetupUnZip(std::function<bool(int)> report, std::function<void()> pause)
    : report_(std::move(report)), pause_(std::move(pause)) {}

// The handlers capture `this`, so the object must stay at the same address while they are bound.
void TSetupUnZip::Configure() {
  RecreateDirs = true;
  OverwriteMode = unzip::TUZOverwriteMode::Always;
  DoAll = true;
  IncompleteZipMode = unzip::TIncompleteZipMode::izAssumeBad;
  RetainAttributes = true;
  OnTotalPercentDone = [this](unzip::TUnZip&, int percent) { TotalPercentDone(percent); };
  OnBadCRC = [this](unzip::TUnZip&, uint32_t, uint32_t, int) { BadCRC(); };
  OnEndUnZip = [this](unzip::TUnZip&, int index, const std::string& name) { EndUnZip(index, name); };
}

void TSetupUnZip::TotalPercentDone(int percent) {
  // An empty callback counts as "carry on"; only an answer of false goes on to cancel.
  if (!report_ || report_(percent)) return;
  LogLine(" cancel archive operation");
  CancelOperation();
}

void TSetupUnZip::BadCRC() {
  BilingualMessageBox("Плохой архив !!!", "Invalid archive", Run().ErrorCaption,
                      platform::kMbTaskModal | platform::kMbIconError);
}

// Reached only after the member's size and CRC matched and its file was closed, so the attributes
// set here are the last.
void TSetupUnZip::EndUnZip(int index, const std::string& name) {
  // A member stored read-only must not keep the installation from replacing or removing
  // it later; a failure here is of no consequence.
  SetExtractedAttributes(EntryAttributes(index) & ~platform::kAttrReadOnly);
  LogLine(" file " + name + " was unzipped successful");
}

// ".." is dropped, not resolved: path "C:\a\..\b/" with file "x.txt" gives "a\b\x.txt". A
// directory entry has no file name and gives an empty result.
std::string TSetupUnZip::CleanEntryName(int index) const {
  std::string path = EntryPath(index);
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  std::string result;
  std::string part;
  auto flush = [&] {
    if (!part.empty() && part != "." && part != "..") {
      result += part;
      result += '\\';
    }
    part.clear();
  };
  for (char c : path) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      part += c == '\0' ? '_' : c;
    }
  }
  // Keeps a last component that has no separator after it; otherwise `part` is already empty.
  flush();
  const std::string file = EntryFileName(index);
  if (file.empty() || file == "." || file == "..") return {};
  return result + file;
}

// The reader calls this just before it tests its cancel flag, so a cancel made during a pause
// takes effect on return.
void TSetupUnZip::ProcessMessages() {
  if (pause_) pause_();
}

int TSetupUnZip::ShowBox(const std::string& text, const std::string& title, unzip::BoxKind kind) {
  uint32_t flags = platform::kMbTaskModal;
  switch (kind) {
    case unzip::BoxKind::kOk:
      flags |= platform::kMbOk;
      break;
    case unzip::BoxKind::kOkCancel:
      flags |= platform::kMbOkCancel;
      break;
    case unzip::BoxKind::kYesNo:
      flags |= platform::kMbYesNo;
      break;
  }
  // The reader compares the answer with kIdOk or kIdYes, so the pressed button's id must come back
  // unchanged.
  return ShowPlainMessageBox(text, title, flags);
}

}  // namespace vlm
