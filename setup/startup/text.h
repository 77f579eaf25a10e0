// Text helpers of the system's 8-bit (code page 1251) strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// Turns a readable Russian (or any UTF-8) text of the sources into the code page 1251
// bytes the system holds. Sources are UTF-8; every Cyrillic literal goes through here once.
std::string Ansi(std::string_view utf8);

// Upper-cases a-z only; every other byte, Cyrillic included, stays as it is. This is the
// comparison rule of definition files, the catalogue and archive names.
std::string UpperAZ(std::string_view text);
bool SameTextAZ(std::string_view a, std::string_view b);

// Removes every character with a code from 0 to 32 at both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

// The lines of a text file: CR LF, LF and a lone CR each end a line; a last line without an
// ending still counts, an ending at the very end adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

// Converts a code page 1251 text for the host (terminal, file names, screen).
std::string ToUtf8(std::string_view ansi);

}  // namespace vlm
