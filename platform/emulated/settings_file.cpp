// Reader and writer of the machine's settings file.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/emulated/settings_file.h"

#include "platform/name_case.h"

namespace vlm::platform {
namespace {

constexpr char kHeader[] = "IDF-CPS-text";

// Strips spaces and tabs at both ends; text of nothing else becomes "".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

// Replaces the earlier contents. On failure the sections read before the bad line stay, and error
// may be null.
bool SettingsFile::Parse(const std::string& text, std::string* error) {
  sections_.clear();
  size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      // Compared before trimming, so even a blank in front of the header is refused.
      if (line != kHeader) {
        if (error) *error = "line 1: not a settings file";
        return false;
      }
      continue;
    }
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      AddSection(line.substr(1, line.size() - 2));
      continue;
    }
    size_t eq = line.find('=');
    // A value needs a section above it; a line without '=' is an error, not skipped.
    if (eq == std::string::npos || sections_.empty()) {
      if (error) *error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
    // Splits at the first '=', so the value may contain more of them. Blanks right after it belong
    // to the value: "Dir = x" gives "Dir" and " x".
    sections_.back().values.emplace_back(Trim(line.substr(0, eq)), line.substr(eq + 1));
  }
  // Empty text never enters the loop, so the header check did not run.
  if (number == 0) {
    if (error) *error = "empty settings file";
    return false;
  }
  return true;
}

std::string SettingsFile::Format() const {
  std::string out = std::string(kHeader) + "\r\n\r\n";
  for (const auto& section : sections_) {
    out += "[" + section.name + "]\r\n";
    for (const auto& [name, value] : section.values) out += name + "=" + value + "\r\n";
  }
  return out;
}

// Appends without looking for a section of that name. The reference holds only until the next
// section is added, which may move the vector's elements.
SettingsFile::Section& SettingsFile::AddSection(const std::string& name) {
  sections_.push_back({name, {}});
  return sections_.back();
}

// With duplicate sections the first one is found; the later ones are reachable only through
// sections().
const SettingsFile::Section* SettingsFile::Find(const std::string& name) const {
  for (const auto& section : sections_) {
    if (EqualNames(section.name, name)) return &section;
  }
  return nullptr;
}

std::string SettingsFile::Get(const std::string& section, const std::string& name,
                              const std::string& fallback) const {
  const Section* s = Find(section);
  if (!s) return fallback;
  for (const auto& [n, v] : s->values) {
    // A value that is present but empty is returned as "", not replaced by the fallback.
    if (EqualNames(n, name)) return v;
  }
  return fallback;
}

}  // namespace vlm::platform
