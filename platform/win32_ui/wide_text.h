// Texts between the system's UTF-8 and the UTF-16 of the W functions. Every window text of
// the Win32 front ends passes here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vlm::win32 {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The lines of a memo as one edit-control text, CR LF between them.
std::wstring WideLines(const std::vector<std::string>& lines);

// A text for a control that shows "&" as the mark of its access key: a literal "&" doubled.
std::wstring WideLiteral(std::string_view utf8);

}  // namespace vlm::win32
