// Running the start-up folders' shortcuts as a logon does.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/emulated/boot.h"

#include "platform/emulated/environment_block.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_setup.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/last_error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/restart.h"

namespace vlm::platform {
namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Runs one shortcut and returns its status, printing the line for it.
int RunShortcut(const std::string& path, const std::string& name,
                const ShortcutDecoder& decode, const EnvironmentBlock& environment,
                std::ostream& out) {
  std::string shown = name.substr(0, name.size() - 4);
  std::string bytes;
  StartupShortcut shortcut;
  if (!ReadWholeFile(path, &bytes) || !decode(bytes, &shortcut) || shortcut.target.empty()) {
    out << shown << ": cannot read\n";
    return 1;
  }
  StartupInfo startup;
  startup.environment = environment;
  startup.current_directory = shortcut.working_directory.empty()
                                  ? DirectoryOf(shortcut.target)
                                  : shortcut.working_directory;
  std::string command = Quoted(shortcut.target);
  if (!shortcut.arguments.empty()) command += " " + shortcut.arguments;
  Process process;
  if (!CreateProcess(command, startup, &process)) {
    out << shown << ": cannot start: " << SystemErrorText(GetLastError()) << "\n";
    return 1;
  }
  process.Wait();
  out << shown << ": " << process.exit_code() << "\n";
  out.flush();
  return static_cast<int>(process.exit_code());
}

}  // namespace

int BootMachine(const ShortcutDecoder& decode, std::ostream& out) {
  // As Windows does, before anything of the new session runs.
  for (const std::string& failed : CarryOutPendingFileOperations()) {
    out << "pending file operation failed: " << failed << "\n";
  }
  ClearRestartRequest();
  EnvironmentBlock environment = LogonEnvironment();
  bool nt = Machine::Current().family() == PlatformFamily::kNT;
  int result = 0;
  const std::pair<bool, const char*> folders[] = {{true, "Common Startup"},
                                                  {false, "Startup"}};
  for (const auto& [all_users, value] : folders) {
    if (all_users && !nt) continue;
    std::string dir = ShellFolderPath(all_users, value);
    if (dir.empty()) continue;
    FileFinder finder;
    FindData data;
    std::vector<std::string> names;
    for (bool ok = finder.First(JoinPath(dir, "*.lnk"), kAttrReadOnly | kAttrHidden |
                                                            kAttrSystem | kAttrArchive,
                                &data);
         ok; ok = finder.Next(&data)) {
      names.push_back(data.name);
    }
    for (const auto& name : names) {
      int status = RunShortcut(JoinPath(dir, name), name, decode, environment, out);
      if (result == 0) result = status;
    }
  }
  return result;
}

}  // namespace vlm::platform
