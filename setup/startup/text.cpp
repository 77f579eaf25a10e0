// Text helpers over UTF-8 strings.
#include "setup/startup/text.h"

namespace vlm {

// Subtracting 32 turns 'a' (97) into 'A' (65). The bytes of multi-byte UTF-8 characters lie
// outside a-z whether char is signed or not, so they pass through.
static char UpperAZChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string UpperAZ(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAZChar(c);
  return out;
}

bool SameTextAZ(std::string_view a, std::string_view b) {
  // Upper-casing works byte for byte and keeps the length, so unequal sizes settle it, and b[i]
  // stays in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAZChar(a[i]) != UpperAZChar(b[i])) return false;
  }
  return true;
}

// Without the cast, a signed char would make UTF-8 bytes negative and trim them too.
static bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

// The result points into the caller's text and must not outlive it.
std::string_view TrimView(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace vlm
