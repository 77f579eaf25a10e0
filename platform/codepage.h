// Conversions between the 8-bit code pages of the system and UTF-8, the host's text.
//
// Texts inside the system are code page 1251 bytes (ANSI); archive names arrive in code
// page 866 (OEM). UTF-8 appears only where a text crosses to the host: file names, the
// registry store, the screen and the terminal.
#pragma once

#include <string>
#include <string_view>

namespace vlm::platform {

// The character written for a code point a code page cannot hold, as the Windows
// conversion calls do with their default character.
inline constexpr char kDefaultChar = '?';

std::string Cp1251ToUtf8(std::string_view ansi);
std::string Cp866ToUtf8(std::string_view oem);

// Malformed UTF-8 and code points the target cannot hold become kDefaultChar; `lossless`,
// when given, tells whether that happened.
std::string Utf8ToCp1251(std::string_view utf8, bool* lossless = nullptr);
std::string Utf8ToCp866(std::string_view utf8, bool* lossless = nullptr);

// OEM (866) to ANSI (1251), as OemToChar does on a Russian system.
std::string OemToAnsi(std::string_view oem, bool* lossless = nullptr);

// Case folding of file and registry names: a-z and the Cyrillic letters of code page 1251.
// (Definition files, the catalogue and archive names keep their own a-z-only rule.)
char UpperAnsiChar(char c);
std::string UpperAnsi(std::string_view ansi);
bool EqualNamesAnsi(std::string_view a, std::string_view b);

// Decodes one UTF-8 sequence at `pos`, advancing it; returns U+FFFD for a malformed one.
char32_t DecodeUtf8(std::string_view utf8, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vlm::platform
