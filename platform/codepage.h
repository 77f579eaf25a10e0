// The one place where texts change encoding.
//
// Texts inside the system are UTF-8. Other encodings exist only at the edges whose formats
// fix them, and each of those converts here: code page 1251 (definition files and the files
// setup writes, the plug-in interface, the log, REGEDIT4 files), code page 866 (archive
// names without the UTF-8 flag) and UTF-16 (the W calls of Windows, version 5 .reg files,
// shortcut files).
#pragma once

#include <string>
#include <string_view>

namespace vlm::platform {

// The character written for a code point a code page cannot hold, as the Windows
// conversion calls do with their default character.
inline constexpr char kDefaultChar = '?';

// The byte-order mark that makes a definition file UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string Cp1251ToUtf8(std::string_view cp1251);
std::string Cp866ToUtf8(std::string_view oem);

// A text file of the medium (a licence, a launcher menu): UTF-8 behind the byte-order mark,
// else code page 1251, as the definition files are. The mark is not part of the text.
std::string MediumTextToUtf8(std::string_view bytes);

// Malformed UTF-8 and code points code page 1251 cannot hold become kDefaultChar;
// `lossless`, when given, tells whether that happened.
std::string Utf8ToCp1251(std::string_view utf8, bool* lossless = nullptr);
// True when every character of `utf8` has a code page 1251 form.
bool FitsCp1251(std::string_view utf8);

// UTF-16 in code units, and as little-endian bytes (the files that hold UTF-16). Malformed
// UTF-8 and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::string Utf8ToUtf16LeBytes(std::string_view utf8);
// An odd last byte is dropped.
std::string Utf16LeBytesToUtf8(std::string_view bytes);

// Whether `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// `text` with every malformed sequence replaced by U+FFFD, so that a file that says it is
// UTF-8 gives text that survives every later conversion unchanged.
std::string ToValidUtf8(std::string_view text);

// Decodes one UTF-8 sequence at `pos`, advancing it; returns U+FFFD for a malformed one.
char32_t DecodeUtf8(std::string_view utf8, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vlm::platform
