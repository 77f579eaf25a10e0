// Loading, parsing and saving definition files.
#include "setup/idf/idf_text_file.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "setup/idf/idf_line_reader.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

// Holds a definition file in two levels: the object, itself a section, keeps the root parameters,
// and sections_ owns the named sections in file order. Loading checks the header, drops the old
// content and passes the lines one by one to ParseLine, which adds each parameter to the section
// opened last, so line order matters. Saving runs the other way: Serialize builds the text in
// UTF-8, Encode picks the encoding, and SaveToFile replaces the file.
constexpr std::string_view kHeaderPlain = "IDF-CPS-text";
constexpr std::string_view kHeaderWithRoot = "IDF-FPS-text";
constexpr std::string_view kTreeSuffix = "]-tree";

// Both headers are 12 characters long, so one prefix length serves for both and the rest of the
// line is ignored: "IDF-CPS-text 2" passes. A shorter line gives a shorter word and fails.
bool IsHeader(std::string_view line) {
  std::string_view word = line.substr(0, kHeaderPlain.size());
  return word == kHeaderPlain || word == kHeaderWithRoot;
}

}  // namespace

TIDFTextFile::~TIDFTextFile() {
  ClearSections();
  ClearParams();
}

TIDFSection* TIDFTextFile::SectionAt(int index) const {
  if (index < 0 || index >= SectionCount()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return sections_[index].get();
}

TIDFSection* TIDFTextFile::FindSection(std::string_view name) const {
  for (const auto& s : sections_) {
    if (SameTextAZ(s->Name, name)) return s.get();
  }
  return nullptr;
}

TIDFSection* TIDFTextFile::AddSection(const std::string& name) {
  sections_.push_back(std::make_unique<TIDFSection>(name));
  return sections_.back().get();
}

void TIDFTextFile::DeleteSection(int index) {
  if (index < 0 || index >= SectionCount()) return;
  sections_.erase(sections_.begin() + index);
}

void TIDFTextFile::DeleteSectionByName(std::string_view name) {
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i]->Name == name) {
      sections_.erase(sections_.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
  }
}

void TIDFTextFile::ClearSections() {
  while (!sections_.empty()) sections_.pop_back();  // last first
}

void TIDFTextFile::ParseLine(std::string_view line) {
  if (line.empty() || line.substr(0, 2) == "//") return;
  if (line.front() == '[') {
    // "[Main]-tree" has 11 characters; without the bracket and the 6 of the suffix, 4 remain for
    // "Main". The size test lets "[]-tree" through as a section with an empty name.
    if (line.size() > kTreeSuffix.size() && line.ends_with(kTreeSuffix)) {
      auto name = line.substr(1, line.size() - 1 - kTreeSuffix.size());
      sections_.push_back(std::make_unique<TIDFSection>(std::string(name), true));
      return;
    }
    if (line.size() >= 2 && line.back() == ']') {
      sections_.push_back(std::make_unique<TIDFSection>(std::string(line.substr(1, line.size() - 2))));
      return;
    }
  }
  // Until the first section header the parameters go to the file object itself, which is not a
  // tree section, so root lines are never split for a type. A line such as "[a]=5", which has no
  // closing form of a header, also arrives here as a parameter.
  TIDFSection* section = sections_.empty() ? this : sections_.back().get();
  // Only the first "=" ends the name: in a plain section "a=b=c" gives the value "b=c". Without
  // any "=" the whole line is the name and the value is empty.
  size_t eq = line.find('=');
  std::string_view name = eq == std::string_view::npos ? line : line.substr(0, eq);
  std::string_view rest = eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1);
  std::string_view type_name;
  bool typed = false;
  if (section->IsTree) {
    // In a tree section "Size=Integer=10" gives name, type and value, while "Size=10" has no
    // second "=" and stays Text with the value 10. With an unknown type word the parameter also
    // stays Text, but that word is not part of the value.
    size_t eq2 = rest.find('=');
    if (eq2 != std::string_view::npos) {
      type_name = rest.substr(0, eq2);
      rest = rest.substr(eq2 + 1);
      typed = true;
    }
  }
  TIDFParam* param = section->AddParam(std::string(name));
  param->Value = std::string(rest);
  if (!section->IsTree) return;
  if (!typed) return;
  std::string type = UpperAZ(type_name);
  if (type == "DOUBLE") {
    param->ParamType = IDFParamType::Double;
  } else if (type == "INTEGER") {
    param->ParamType = IDFParamType::Integer;
  } else if (type == "BOOLEAN") {
    param->ParamType = IDFParamType::Boolean;
    // Only TRUE, in any letter case, becomes "1"; other text, the empty one included, becomes "0".
    param->Value = UpperAZ(param->Value) == "TRUE" ? "1" : "0";
  } else if (type == "BINARY") {
    param->ParamType = IDFParamType::Binary;
  }
}

bool TIDFTextFile::LoadFromFile(const std::string& file_name) {
  LogLine(" Load IDF file " + file_name);
  if (!platform::FileExists(file_name)) return false;
  platform::FileStream stream;
  if (!stream.TryOpen(file_name, platform::OpenMode::kRead, platform::ShareMode::kDenyNone,
                      nullptr)) {
    return false;
  }
  try {
    IDFLineReader reader(stream);
    std::string line;
    if (!reader.ReadLine(line)) return false;
    // Trimming takes only bytes up to 32 off a line, so the mark still leads it.
    const bool utf8 = line.compare(0, platform::kUtf8Bom.size(), platform::kUtf8Bom) == 0;
    if (utf8) line = Trim(std::string_view(line).substr(platform::kUtf8Bom.size()));
    if (!IsHeader(line)) return false;
    // The line after the header must exist and be empty once trimmed, so a file that holds nothing
    // but the header is refused.
    if (!reader.ReadLine(line) || !line.empty()) return false;
    // Cleared only now, after both header checks, so that a refused file leaves the earlier
    // content in place.
    ClearParams();
    ClearSections();
    while (reader.ReadLine(line)) {
      ParseLine(utf8 ? platform::ToValidUtf8(line) : platform::Cp1251ToUtf8(line));
    }
    return true;
  } catch (const std::exception&) {
    return false;  // what was parsed so far stays; the caller treats the object as unusable
  }
}

std::string TIDFTextFile::Serialize() const {
  std::string out(ParamCount() > 0 ? kHeaderWithRoot : kHeaderPlain);
  out += "\r\n\r\n";
  // Binary parameters of sections are declarations only and are left out; root parameters
  // are always written.
  auto write_params = [&out](const TIDFSection& section, bool skip_binary) {
    for (int i = 0; i < section.ParamCount(); ++i) {
      const TIDFParam& p = *section.ParamAt(i);
      if (skip_binary && p.ParamType == IDFParamType::Binary) continue;
      out += p.Name;
      out += '=';
      out += p.Value;
      out += "\r\n";
    }
  };
  write_params(*this, false);
  for (const auto& s : sections_) {
    out += '[';
    out += s->Name;
    out += s->IsTree ? "]-tree\r\n" : "]\r\n";
    write_params(*s, true);
  }
  return out;
}

std::string TIDFTextFile::Encode() const {
  const std::string text = Serialize();
  bool fits = false;
  std::string cp1251 = platform::Utf8ToCp1251(text, &fits);
  // The mark is added only when the code page cannot hold the text, and it is what LoadFromFile
  // looks for to choose the decoding.
  if (fits) return cp1251;
  return std::string(platform::kUtf8Bom) + text;
}

bool TIDFTextFile::SaveToFile(const std::string& file_name) const {
  // Encode runs inside the try as well, so an error while building the text also comes back as
  // false.
  try {
    return platform::ReplaceFileAtomically(file_name, Encode());
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vlm
