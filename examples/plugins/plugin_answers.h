// Answers to a plug-in's own question when setup runs unattended: the [Answers] section of
// the file named by VLM_ANSWERS, matched the way setup matches its own boxes. The key that
// is the longest prefix of the question's first English line wins, then the same against the
// Russian line; letters compare without regard to case (Latin and Cyrillic alike).
//
// The file is UTF-8; the comparison happens in code page 1251, as setup makes it, so that a
// key written in Russian matches the Russian question.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vlm_sample {

// UTF-8 to code page 1251 for the characters a question can hold: ASCII, the Russian
// alphabet and its Ё; anything else becomes '?', which matches only itself.
inline std::string Utf8ToAnsi(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    unsigned code = 0;
    if (length == 2 && i + 1 < utf8.size()) code = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
    if (code >= 0x410 && code <= 0x44F) {
      out += static_cast<char>(0xC0 + (code - 0x410));
    } else if (code == 0x401) {
      out += static_cast<char>(0xA8);
    } else if (code == 0x451) {
      out += static_cast<char>(0xB8);
    } else {
      out += '?';
    }
    i += length;
  }
  return out;
}

inline std::string UpperAnsi(std::string text) {
  for (char& ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c -= 0x20;
    else if (c >= 0xE0) c -= 0x20;
    else if (c == 0xB8) c = 0xA8;
    ch = static_cast<char>(c);
  }
  return text;
}

inline std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

inline std::string FirstLineOf(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

struct AnswerEntry {
  std::string key;  // code page 1251, upper case
  std::string word;
};

// The [Answers] entries of an answer file's text, in file order.
inline std::vector<AnswerEntry> ParseAnswers(const std::string& utf8) {
  std::vector<AnswerEntry> entries;
  std::istringstream in(Utf8ToAnsi(utf8));
  std::string line;
  bool in_answers = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = TrimBlanks(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const size_t close = trimmed.find(']');
      in_answers = close != std::string::npos &&
                   UpperAnsi(TrimBlanks(trimmed.substr(1, close - 1))) == "ANSWERS";
      continue;
    }
    const size_t equals = line.find('=');
    if (!in_answers || equals == std::string::npos) continue;
    const std::string key = UpperAnsi(TrimBlanks(line.substr(0, equals)));
    if (!key.empty()) entries.push_back({key, TrimBlanks(line.substr(equals + 1))});
  }
  return entries;
}

// The answer word for a question with these texts (code page 1251), or none.
inline std::optional<std::string> FindAnswer(const std::vector<AnswerEntry>& entries,
                                             const std::string& russian,
                                             const std::string& english) {
  for (const std::string* text : {&english, &russian}) {
    const std::string subject = UpperAnsi(FirstLineOf(*text));
    const AnswerEntry* best = nullptr;
    for (const AnswerEntry& entry : entries) {
      if (subject.compare(0, entry.key.size(), entry.key) != 0) continue;
      if (!best || entry.key.size() > best->key.size()) best = &entry;
    }
    if (best) return best->word;
  }
  return std::nullopt;
}

// A Yes/No question answered from VLM_ANSWERS. `from_file` tells whether the file gave a
// usable answer; without one the answer is No, the safe one.
inline bool AnswerYesNo(const std::string& russian, const std::string& english, bool* from_file) {
  *from_file = false;
  const char* path = std::getenv("VLM_ANSWERS");
  if (!path || !*path) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  const auto word = FindAnswer(ParseAnswers(text.str()), russian, english);
  if (!word) return false;
  const std::string upper = UpperAnsi(*word);
  if (upper != "YES" && upper != "NO") return false;
  *from_file = true;
  return upper == "YES";
}

}  // namespace vlm_sample
