// The Windows argument rules.
#include "platform/command_line.h"

#include <algorithm>

namespace vlm::platform {
namespace {

// Splits a command line into the program and its arguments in two steps, because they follow
// different quoting rules. ProgramToken takes the program and reports where it ended;
// ArgumentsFrom goes on from there, and CommandLineToArgv joins both results.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> ArgumentsFrom(const std::string& text, size_t pos) {
  std::vector<std::string> out;
  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) return out;
    std::string arg;
    bool quoted = false;
    while (pos < text.size() && (quoted || !IsBlank(text[pos]))) {
      size_t slashes = 0;
      while (pos < text.size() && text[pos] == '\\') ++slashes, ++pos;
      if (pos < text.size() && text[pos] == '"') {
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash, and the quote toggles quoting.
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
          ++pos;
        } else if (quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
          arg += '"';
          pos += 2;
        } else {
          quoted = !quoted;
          ++pos;
        }
        continue;
      }
      arg.append(slashes, '\\');
      if (pos < text.size() && (quoted || !IsBlank(text[pos]))) arg += text[pos++];
    }
    // Reached for "" as well, so an empty quoted argument is kept.
    out.push_back(arg);
  }
}

std::string ProgramToken(const std::string& line, size_t* rest) {
  size_t pos = 0;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos < line.size() && line[pos] == '"') {
    size_t close = line.find('"', pos + 1);
    // An unclosed quote takes the rest of the line as the program.
    if (close == std::string::npos) close = line.size();
    *rest = std::min(close + 1, line.size());
    return line.substr(pos + 1, close - pos - 1);
  }
  size_t end = pos;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  *rest = end;
  return line.substr(pos, end - pos);
}

std::vector<std::string> CommandLineToArgv(const std::string& command_line) {
  std::vector<std::string> args;
  size_t rest = 0;
  std::string program = ProgramToken(command_line, &rest);
  // A blank line or a lone "" gives no arguments at all, while "" followed by more text keeps an
  // empty program first.
  if (program.empty() && rest >= command_line.size()) return args;
  args.push_back(program);
  for (std::string& arg : ArgumentsFrom(command_line, rest)) args.push_back(std::move(arg));
  return args;
}

}  // namespace vlm::platform
