// Windows command lines: the argument rules, the same on every host.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vlm::platform {

// Splits a command line by the Windows argument rules: blanks separate outside quotes;
// 2n backslashes before a quote give n and the quote toggles quoting, 2n+1 give n and a
// literal quote; "" inside quotes is a literal quote; other backslashes are literal. The
// first argument, the program, ends at the next blank or the closing quote, with no
// backslash rules.
std::vector<std::string> CommandLineToArgv(const std::string& command_line);

// The program token of a command line without its quotes; `rest` receives where the
// arguments start.
std::string ProgramToken(const std::string& command_line, size_t* rest);
// The arguments of `command_line` from `pos` on, by the rules above.
std::vector<std::string> ArgumentsFrom(const std::string& command_line, size_t pos);

}  // namespace vlm::platform
