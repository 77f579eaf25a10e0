// The machine's settings file: a small reader and writer of the IDF text layout.
//
// Only what the settings need: the header line "IDF-CPS-text", an empty line, then
// "[Section]" lines and "Name=Value" lines, CR LF. Names compare without regard to case.
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vlm::platform {

class SettingsFile {
 public:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };

  // Parses `text`; false (with the bad line in `error`) when it is not such a file.
  bool Parse(const std::string& text, std::string* error);
  std::string Format() const;

  Section& AddSection(const std::string& name);
  const Section* Find(const std::string& name) const;
  // The value of `name` in `section`, or `fallback`.
  std::string Get(const std::string& section, const std::string& name,
                  const std::string& fallback = "") const;
  const std::vector<Section>& sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
};

}  // namespace vlm::platform
