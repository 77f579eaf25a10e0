// vlmuinst PATH\uninst.idf: starts the program the uninstall definition names with its
// parameter, in the program's own directory, waits for it, and exits with its status.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/process.h"
#include "tools/vlmuinst/uninstaller.h"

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
  path = vlm::platform::Utf8ToCp1251(path);
  vlm::uninstaller::UninstallCommand command;
  std::string error;
  if (!vlm::uninstaller::ReadUninstallCommand(path, &command, &error)) {
    std::fprintf(stderr, "vlmuinst: %s\n", vlm::platform::Cp1251ToUtf8(error).c_str());
    return 2;
  }
  vlm::platform::StartupInfo startup;
  startup.current_directory = command.Directory;
  vlm::platform::Process process;
  if (!vlm::platform::CreateProcess(command.CommandLine, startup, &process)) {
    std::fprintf(stderr, "vlmuinst: cannot start %s\n",
                 vlm::platform::Cp1251ToUtf8(command.CommandLine).c_str());
    return 2;
  }
  process.Wait();
  return static_cast<int>(process.exit_code());
}
