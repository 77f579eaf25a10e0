// Reading "Run.inf" and running its entries.
#include "install/run_list.h"

#include "platform/codepage.h"
#include "platform/command_line.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/name_case.h"
#include "platform/process.h"

namespace vlm::launcher {
namespace {

// Turns the menu text into entries and starts the one a caption names. LoadRunFile reads the file
// and hands its text to ParseText, which fills FormCaption and Items; RunItem then finds an entry
// by its caption through FindCommand and calls the given starter with the command and the
// program's folder. The caption is the only key, so text shown on a button must be shortened just
// as FitCaptions shortens Items. StartProgram and StartProgramHeld create the process.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Folds only the letters a to z, byte by byte, so the result doesn't depend on a locale and other
// UTF-8 bytes must match exactly.
bool SameTextAZ(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool TRunList::LoadRunFile(const std::string& file_name, const std::string& current_directory) {
  if (!platform::FileExists(file_name)) return false;
  platform::FileStream stream;
  if (!stream.TryOpen(file_name, platform::OpenMode::kRead, platform::ShareMode::kDenyNone,
                      nullptr)) {
    return false;
  }
  std::string text;
  char buffer[4096];
  while (size_t n = stream.Read(buffer, sizeof buffer)) text.append(buffer, n);
  ParseText(platform::MediumTextToUtf8(text), current_directory);
  return true;
}

// Appends to Items without clearing them, so a second call adds to the first menu. Of several
// caption lines the last one counts.
void TRunList::ParseText(const std::string& text, const std::string& current_directory) {
  std::string base = current_directory;
  // Drops one trailing backslash because the join below adds its own: "Z:\media\cd\" and
  // "Z:\media\cd" both give "Z:\media\cd\" before the program.
  if (!base.empty() && base.back() == '\\') base.pop_back();
  size_t start = 0;
  while (start <= text.size()) {
    // Lines end with CR LF, CR or LF, as a text-file reader of the platform takes them.
    size_t end = text.find_first_of("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) {
      // One past the end stops the loop; text.size() itself would still pass its condition and
      // repeat forever.
      start = text.size() + 1;
    } else {
      start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    if (Trimmed(line).empty()) continue;
    size_t eq = line.find('=');
    std::string key = Trimmed(line.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : Trimmed(line.substr(eq + 1));
    if (SameTextAZ(key, "FORMCAPTION")) {
      FormCaption = value;
      continue;
    }
    TRunRec rec;
    rec.ButtonText = key;
    if (SameTextAZ(value, kExitCommand)) {
      rec.CommandLine = kExitCommand;
    } else {
      // The program in quotes: the medium's folder may have blanks ("Velmora Setup 2"), and
      // the started program splits its own command line at every blank outside quotes.
      size_t rest = 0;
      const std::string program = platform::ProgramToken(value, &rest);
      rec.CommandLine = "\"" + base + "\\" + program + "\"" + value.substr(rest);
    }
    Items.push_back(std::move(rec));
  }
}

// The search runs on after a match, so among entries with equal captions the last wins. An empty
// result means no entry matched.
std::string TRunList::FindCommand(const std::string& text) const {
  std::string wanted = Trimmed(text);
  std::string found;
  for (const auto& item : Items) {
    if (platform::EqualNames(Trimmed(item.ButtonText), wanted)) found = item.CommandLine;
  }
  return found;
}

bool TRunList::RunItem(const std::string& text, const ProgramStarter& start,
                       bool* exit_requested,
                       const std::function<void(const std::string&)>& on_error,
                       bool* declined) const {
  if (declined) *declined = false;
  try {
    std::string command = FindCommand(text);
    if (SameTextAZ(command, kExitCommand)) {
      if (exit_requested) *exit_requested = true;
      return true;
    }
    if (command.empty()) return false;
    // The program's folder, not a folder named in its arguments.
    size_t rest = 0;
    // Cleared first, so that a cancellation left over from an earlier start isn't taken for the
    // user declining this one.
    platform::SetLastError(platform::ErrorCode::kSuccess);
    if (start(command, WorkingDirectoryOf(platform::ProgramToken(command, &rest)))) return true;
    if (declined) *declined = platform::GetLastError() == platform::ErrorCode::kCancelled;
    return false;
  } catch (const Exception& e) {
    // An exception ends as false with declined still false, so the caller sees a failure to start
    // and not a refusal.
    if (on_error) on_error(std::string(e.ClassName()) + e.Message());
  } catch (const std::exception& e) {
    if (on_error) on_error(std::string("Exception") + e.what());
  }
  return false;
}

void TRunList::FitCaptions(const TextWidth& width, int max_width) {
  for (auto& item : Items) item.ButtonText = ShortenCaption(item.ButtonText, width, max_width);
}

std::string ShortenCaption(const std::string& text, const TextWidth& width, int max_width) {
  if (width(text) <= max_width) return text;
  std::string cut = text;
  // Ten units are kept back for the dots, whose width isn't measured. At one unit per byte and a
  // limit of 40, a 50-byte ASCII caption is cut to 30 and returns as 33. A limit below 10 leaves
  // only the dots.
  while (!cut.empty() && width(cut) > max_width - 10) {
    // One whole UTF-8 character at a time: its continuation bytes, then its first byte.
    while (cut.size() > 1 && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    cut.pop_back();
  }
  return cut + "...";
}

// Keeps the separator: "Z:\media\cd\setup.exe" gives "Z:\media\cd\", and "C:setup.exe" gives "C:".
// A bare name gives an empty string.
std::string WorkingDirectoryOf(const std::string& command) {
  size_t last = command.find_last_of("\\:");
  return last == std::string::npos ? std::string() : command.substr(0, last + 1);
}

bool StartProgram(const std::string& command_line, const std::string& working_directory) {
  // Local to this call, so the caller can't wait for the program; StartProgramHeld hands the
  // process over for that.
  platform::Process process;
  return StartProgramHeld(command_line, working_directory, &process);
}

bool StartProgramHeld(const std::string& command_line, const std::string& working_directory,
                      platform::Process* process) {
  platform::StartupInfo startup;
  startup.current_directory = working_directory;
  startup.show_window = 10;  // SW_SHOWDEFAULT
  return platform::CreateProcess(command_line, startup, process);
}

}  // namespace vlm::launcher
