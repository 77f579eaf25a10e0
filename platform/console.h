// What a program meets of its console: its arguments, the user's interrupt, text for the
// user to read.
#pragma once

#include <string>
#include <vector>

namespace vlm::platform {

// Whether this program is built for Windows itself rather than the emulated machine, for
// the few conventions that follow the real host: the exit statuses deployment tools read.
#ifdef _WIN32
inline constexpr bool kNativeWindows = true;
#else
inline constexpr bool kNativeWindows = false;
#endif

// The arguments this program was started with, its own name first, in UTF-8 whatever the
// host's code page. Every program takes its arguments from here once, at its start: on
// Linux they are main's, bytes a UTF-8 terminal wrote; on Windows main's are converted to
// the ANSI code page and lose every letter outside it, so they come from the wide command
// line instead. `argc` and `argv` are main's.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Calls `handler` when the user interrupts the program from its console (Ctrl-C). The
// handler runs where the host calls it (a signal handler, a thread of its own), so it may
// only set atomic flags. Null removes it.
void SetInterruptHandler(void (*handler)());

// Shows a program's own text for the user (its usage, its version, a usage error): on
// standard output, or standard error for an error, where the program has a console; on
// Windows, where it has none, in a window that shows it as the console would (a fixed-width
// font, whole lines).
enum class TextKind { kInformation, kError };
void ShowProgramText(const std::string& text, const std::string& title, TextKind kind);

// Writes a program's text (code page 1251) to standard output, or standard error for an
// error, when the program has somewhere to write it: a handle it was given, or on Windows
// the console of the process that started it (AttachConsole), which a windowed program
// does not get by itself. False when there is none; nothing is shown then.
bool WriteProgramText(const std::string& text, TextKind kind);

}  // namespace vlm::platform
