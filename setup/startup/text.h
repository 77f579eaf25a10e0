// Text helpers of the system's UTF-8 strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vlm {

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

}  // namespace vlm
