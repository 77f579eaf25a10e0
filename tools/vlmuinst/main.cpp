// vlmuinst PATH\uninst.idf: starts the program the uninstall definition names with its
// parameter, in the program's own directory, waits for it, and exits with its status; after
// a completed uninstallation it removes what setup could not remove while it ran. When
// an interrupted uninstallation took the definition or the program away already, it
// finishes that uninstallation itself (uninstaller.h).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"
#include "tools/vlmuinst/uninstaller.h"

namespace {

void Say(FILE* stream, const std::string& text) {
  std::fprintf(stream, "vlmuinst: %s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = vlm::platform::ProgramArguments(argc, argv);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: vlmuinst PATH\\uninst.idf\n");
    return 2;
  }
  // A path with blanks may arrive split; it is one path.
  std::string path;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!path.empty()) path += ' ';
    path += args[i];
  }
  namespace u = vlm::uninstaller;
  u::UninstallCommand command;
  std::string error;
  vlm::platform::Process process;
  if (u::ReadUninstallCommand(path, &command, &error)) {
    vlm::platform::StartupInfo startup;
    startup.current_directory = command.Directory;
    if (vlm::platform::CreateProcess(command.CommandLine, startup, &process)) {
      process.Wait();
      const int status = static_cast<int>(process.exit_code());
      if (status == 0) u::FinishCompletedUninstallation(path);
      return status;
    }
    error = "cannot start " + command.CommandLine;
  }
  std::string message;
  switch (u::FinishInterrupted(path, &message)) {
    case u::TInterrupted::kFinished:
      Say(stdout, message);
      return 0;
    case u::TInterrupted::kNeedsSetup:
      Say(stderr, message);
      return 2;
    case u::TInterrupted::kNone:
      break;
  }
  Say(stderr, error);
  return 2;
}
