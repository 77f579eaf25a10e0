// Windows path rules as pure functions, tested from tables on any host.
#include "platform/paths.h"

#include "platform/codepage.h"
#include "platform/name_case.h"

namespace vlm::platform {

char DriveLetterOf(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  char c = path[0];
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return 0;
}

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view part = path.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = end + 1;
  }
  return parts;
}

namespace {

std::string Compose(char drive, const std::vector<std::string>& parts) {
  std::string out;
  if (drive) {
    out = std::string(1, drive) + ":\\";
    bool first = true;
    for (const std::string& part : parts) {
      // Windows drops what a name ends with in dots and blanks; a name of nothing else is
      // no name.
      const std::string_view name = WithoutTrailingDotsAndBlanks(part);
      if (name.empty()) continue;
      if (!first) out += '\\';
      out += name;
      first = false;
    }
    return out;
  }
  for (const auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string FullPathName(std::string_view path, std::string_view current) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return "";
  if (IsHostPath(path)) return Compose(0, SplitComponents(path));
  char drive = DriveLetterOf(path);
  if (drive) {
    std::string_view rest = path.substr(2);
    if (!rest.empty() && IsSeparator(rest[0])) return Compose(drive, SplitComponents(rest));
    // "X:NAME" is relative to the current directory when that is on X:, else to X:'s root.
    if (DriveLetterOf(current) == drive) {
      return FullPathName(std::string(current) + "\\" + std::string(rest), current);
    }
    return Compose(drive, SplitComponents(rest));
  }
  if (current.empty()) return "";
  if (!path.empty() && IsSeparator(path[0])) {
    // The root of the current drive.
    char cur = DriveLetterOf(current);
    return cur ? Compose(cur, SplitComponents(path)) : Compose(0, SplitComponents(path));
  }
  return FullPathName(std::string(current) + "\\" + std::string(path), current);
}

std::string_view WithoutTrailingDotsAndBlanks(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

bool IsDeviceName(std::string_view name) {
  // What names the device: the name up to its first dot (or a colon: "CON:"), without the
  // blanks it ends with.
  name = name.substr(0, name.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  auto is = [&name](std::string_view device) {
    if (name.size() < device.size()) return false;
    for (size_t i = 0; i < device.size(); ++i) {
      const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
      if (c != device[i]) return false;
    }
    return true;
  };
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (name.size() == 3 && is(device)) return true;
  }
  for (std::string_view port : {"COM", "LPT"}) {
    if (!is(port)) continue;
    const std::string_view number = name.substr(3);
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
    // The superscript digits one, two and three (U+00B9, U+00B2, U+00B3) in UTF-8.
    if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return true;
  }
  return false;
}

std::string FileNameOf(std::string_view path) {
  size_t end = path.size();
  size_t i = end;
  while (i > 0 && !IsSeparator(path[i - 1]) && !(i == 2 && path[1] == ':')) --i;
  return std::string(path.substr(i, end - i));
}

std::string DirectoryOf(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1]) && !(i == 2 && path[1] == ':')) --i;
  if (i == 0) return "";
  // Keep the separator of a root: "C:\" and "/".
  if (i == 1 || (i == 3 && path[1] == ':') || (i == 2 && path[1] == ':')) {
    return std::string(path.substr(0, i));
  }
  return std::string(path.substr(0, i - 1));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && !IsSeparator(out.back()) && !(out.size() == 2 && out[1] == ':')) {
    out += '\\';
  }
  size_t skip = 0;
  while (skip < name.size() && IsSeparator(name[skip])) ++skip;
  out += name.substr(skip);
  return out;
}

namespace {

// The characters of a UTF-8 text, each folded as names are, so that "?" takes one letter.
std::u32string FoldedChars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) out.push_back(UpperNameChar(DecodeUtf8(text, pos)));
  return out;
}

bool Glob(std::string_view name_text, std::string_view pattern_text) {
  const std::u32string name = FoldedChars(name_text);
  const std::u32string pattern = FoldedChars(pattern_text);
  // Iterative matching with one backtrack point for the last "*".
  size_t n = 0, p = 0, star = std::u32string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      mark = n;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  if (Glob(name, pattern)) return true;
  bool has_dot = name.find('.') != std::string_view::npos;
  // "NAME.*" also matches "NAME": a name without a dot has an empty extension.
  if (!has_dot && pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return Glob(name, pattern.substr(0, pattern.size() - 2));
  }
  // "NAME." matches only names without an extension.
  if (!has_dot && !pattern.empty() && pattern.back() == '.') {
    return Glob(name, pattern.substr(0, pattern.size() - 1));
  }
  return false;
}

}  // namespace vlm::platform
