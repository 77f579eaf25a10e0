// A whole definition file in memory: root parameters, then named sections.
//
// The format: a header line ("IDF-CPS-text", or "IDF-FPS-text" when root parameters
// follow), an empty line, then "[Name]" or "[Name]-tree" section headers and name=value
// lines. Lines end with CR or CR LF; a lone LF is an ordinary character.
//
// Encoding: a file is code page 1251, or UTF-8 when it begins with the UTF-8 byte-order
// mark; in memory every text is UTF-8. A file is written in code page 1251 when that holds
// every text of it, so that readers of the plain format still read it, and as UTF-8 with the
// mark otherwise, so that no letter is lost.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "setup/idf/idf_section.h"

namespace vlm {

class TIDFTextFile : public TIDFSection {
 public:
  TIDFTextFile() = default;
  ~TIDFTextFile() override;

  int SectionCount() const { return static_cast<int>(sections_.size()); }
  // Raises EListError for an index outside the list.
  TIDFSection* SectionAt(int index) const;
  // The first section whose name matches with a-z compared without case; none otherwise.
  TIDFSection* FindSection(std::string_view name) const;
  // Appends a plain section; an existing one of that name is not looked for.
  TIDFSection* AddSection(const std::string& name);
  void DeleteSection(int index);
  // Deletes the first section named exactly so, letter case included.
  void DeleteSectionByName(std::string_view name);
  void ClearSections();

  // True when the file was read as a definition file. A file without a valid header leaves
  // the object as it was; an error after the header leaves what was parsed so far.
  bool LoadFromFile(const std::string& file_name);
  // Replaces the file whole (written aside, flushed, renamed over), so that a crash never
  // leaves half a file. False when it cannot be written.
  bool SaveToFile(const std::string& file_name) const;

  // The file's text as UTF-8, without a byte-order mark.
  std::string Serialize() const;
  // The bytes SaveToFile writes: Serialize() in code page 1251 when that holds it, else in
  // UTF-8 behind the byte-order mark.
  std::string Encode() const;
  // Parses the lines after the header into this object (used by LoadFromFile).
  void ParseLine(std::string_view line);

 private:
  std::vector<std::unique_ptr<TIDFSection>> sections_;
};

}  // namespace vlm
