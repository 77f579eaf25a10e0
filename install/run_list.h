// The launcher's menu: the entries of "Run.inf" and how an entry is run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace vlm::launcher {

// The command of an entry that ends the launcher instead of starting a program.
inline constexpr const char* kExitCommand = "%EXIT%";

struct TRunRec {
  std::string ButtonText;
  // The current directory + "\" + the value with its program in quotes
  // ("\"C:\\Distrib\\Velmora Setup 2\\setup.exe\" /x"), or "%EXIT%".
  std::string CommandLine;
};

// The width of a text in the window's font, in pixels.
using TextWidth = std::function<int(const std::string&)>;

// Starts a command line in a working directory ("" = inherit); true when it started, else
// false with the platform's last error set.
using ProgramStarter = std::function<bool(const std::string& command_line,
                                          const std::string& working_directory)>;

class TRunList {
 public:
  std::string FormCaption;
  std::vector<TRunRec> Items;

  // Reads the menu file (code page 1251 text, or UTF-8 behind a byte-order mark); false when
  // it does not exist. Commands are
  // taken relative to `current_directory` (a Windows path).
  bool LoadRunFile(const std::string& file_name, const std::string& current_directory);
  // Parses the lines of a menu file.
  void ParseText(const std::string& text, const std::string& current_directory);

  // The command of the last entry whose button text matches, both trimmed and compared
  // without letter case; empty when none does.
  std::string FindCommand(const std::string& text) const;

  // Runs the entry of that button text in its program's folder. True when a program was
  // started or the entry is an exit entry (then `exit_requested` is set). Errors are
  // reported through `on_error` as class name immediately followed by message, and give
  // false. `declined` is set when the program was not started because the user refused
  // the consent it asks for (a program that runs as administrator): no error to show.
  bool RunItem(const std::string& text, const ProgramStarter& start, bool* exit_requested,
               const std::function<void(const std::string&)>& on_error = {},
               bool* declined = nullptr) const;

  // Shortens every button text wider than `max_width`.
  void FitCaptions(const TextWidth& width, int max_width);
};

// Drops the last character while the text is wider than `max_width` - 10, then appends
// "..."; a text that fits is returned unchanged.
std::string ShortenCaption(const std::string& text, const TextWidth& width, int max_width);

// The working directory of a command: everything up to and including its last backslash
// or colon; empty when there is none.
std::string WorkingDirectoryOf(const std::string& command);

// The platform's process start, without waiting: no shell, new console, default show state.
bool StartProgram(const std::string& command_line, const std::string& working_directory);
// The same, handing the started program to `process` (its hold on it, so that its end can
// be taken later).
bool StartProgramHeld(const std::string& command_line, const std::string& working_directory,
                      platform::Process* process);

}  // namespace vlm::launcher
