// Feeds arbitrary bytes to the launcher's menu-file reader, then looks up and "runs" every
// entry with a starter that only records, and shortens every caption.
//
// Besides crashes it checks what the menu promises whatever the file holds: every command
// is the exit command or starts a program under the menu's own directory (in quotes, as the
// directory may hold blanks), started in a folder above the program, and a shortened caption
// is never wider than asked.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "install/run_list.h"
#include "platform/command_line.h"

namespace {

std::string Program(const std::string& command_line) {
  size_t rest = 0;
  return vlm::platform::ProgramToken(command_line, &rest);
}

constexpr const char* kDirectory = "Z:\\media\\cd";

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vlm::launcher::TRunList list;
  list.ParseText(text, std::string(kDirectory) + "\\");

  const std::string prefix = std::string(kDirectory) + "\\";
  for (const auto& item : list.Items) {
    Require(item.CommandLine == vlm::launcher::kExitCommand ||
            Program(item.CommandLine).compare(0, prefix.size(), prefix) == 0);
    std::string started;
    bool exit_requested = false;
    list.RunItem(
        item.ButtonText,
        [&](const std::string& command, const std::string& directory) {
          started = command;
          Require(Program(command).compare(0, directory.size(), directory) == 0);
          return true;
        },
        &exit_requested);
    Require(started.empty() || !exit_requested);
  }

  // One pixel per byte: a caption over 40 pixels must come back at 30 + "..." at most.
  const auto width = [](const std::string& s) { return static_cast<int>(s.size()); };
  list.FitCaptions(width, 40);
  for (const auto& item : list.Items) Require(width(item.ButtonText) <= 40);
  return 0;
}
