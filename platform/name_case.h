// Letter case of file and registry names, folded as Windows folds it.
//
// Windows compares names one UTF-16 unit at a time after the simple uppercase mapping of
// Unicode (one character to one character), so "müller" and "MÜLLER", "łódź" and "ŁÓDŹ",
// "αβγ" and "ΑΒΓ" are one name, while "ß" stays itself. The emulated file system, the
// emulated registry's collation and every name comparison of the system use this one rule.
// (Definition files, the catalogue and archive names keep their own a-z-only rule.)
#pragma once

#include <string>
#include <string_view>

namespace vlm::platform {

// The simple uppercase form of one character; characters outside the Basic Multilingual
// Plane stay as they are, as they do on Windows.
char32_t UpperNameChar(char32_t cp);

// The folded form of a UTF-8 name: equal folded forms are one name. Malformed bytes stay as
// they are.
std::string UpperName(std::string_view utf8);

// True when `a` and `b` name the same file, key or value.
bool EqualNames(std::string_view a, std::string_view b);

// Orders names without regard to case (the byte order of their folded forms): negative, 0
// or positive.
int CompareNames(std::string_view a, std::string_view b);

}  // namespace vlm::platform
