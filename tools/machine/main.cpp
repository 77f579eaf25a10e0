// The `machine` tool: init | info | path WINPATH | run "COMMAND LINE" | boot.
#include <cstring>
#include <iostream>
#include <string>

#include "platform/emulated/boot.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/path_map.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/search_path.h"
#ifdef VLM_HAVE_SHELL_LINK
#include <optional>

#include "platform/drives.h"
#include "platform/emulated/environment_block.h"
#include "platform/host_path.h"
#include "platform/shell_link/shell_link.h"
#include "platform/system_info.h"
#endif

namespace vlm::platform {
namespace {

// Command-line front end for an emulated Windows machine. Main picks the command from the first
// argument and hands back its exit status: 0 for success, 1 for a failure, 2 for a wrong command
// line, while `run` and `boot` pass on the low byte of their own result. `init` sets up a machine
// directory, the other commands work on the machine through the platform calls. Answers go to
// stdout and complaints to stderr, so a script can read the output of `path` directly.
constexpr char kUsage[] =
    "usage: machine init [--platform nt|9x] [--tools DIR] [--writable-z] [--no-z] [DIR]\n"
    "       machine info\n"
    "       machine path WINPATH\n"
    "       machine run \"COMMAND LINE\"\n"
    "       machine boot\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

const char* TypeText(DriveType type) {
  switch (type) {
    case DriveType::kUnknown: return "unknown";
    case DriveType::kNoRootDir: return "no root";
    case DriveType::kRemovable: return "removable";
    case DriveType::kFixed: return "fixed";
    case DriveType::kRemote: return "network";
    case DriveType::kCdRom: return "CD-ROM";
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return "unknown";
}

// Nothing is created until the whole command line has been read, so a wrong option leaves the disk
// alone. A repeated option overrides the earlier one, but a second directory is refused.
int Init(int argc, char** argv) {
  MachineOptions options;
  std::string dir;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that needs a value matches only if another argument follows. As the last argument
    // it falls through to the usage text, since the directory branch refuses a leading dash.
    if (arg == "--platform" && i + 1 < argc) {
      std::string family = argv[++i];
      if (family == "nt" || family == "NT") {
        options.family = PlatformFamily::kNT;
      } else if (family == "9x") {
        options.family = PlatformFamily::k9x;
      } else {
        return Usage();
      }
    } else if (arg == "--tools" && i + 1 < argc) {
      options.tools_dir = argv[++i];
    } else if (arg == "--writable-z") {
      options.writable_z = true;
    } else if (arg == "--no-z") {
      options.no_z = true;
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      return Usage();
    }
  }
  if (dir.empty()) dir = Machine::DefaultDirectory();
  std::string error;
  if (!InitMachine(dir, options, &error)) {
    std::cerr << "machine: " << error << "\n";
    return 1;
  }
  std::cout << "machine in " << dir << "\n";
  return 0;
}

int Info() {
  const Machine& machine = Machine::Current();
  OsVersionInfo version = GetVersionEx();
  // Only the low 16 bits of the build are printed, because Windows 9x keeps the major and minor
  // version in the upper half: 0x040A08AE prints as 2222.
  std::cout << "directory: " << machine.dir() << "\n"
            << "platform: " << (machine.family() == PlatformFamily::kNT ? "NT" : "9x")
            << " (id " << version.platform_id << ", version " << version.major << "."
            << version.minor << "." << (version.build & 0xFFFF) << ")\n"
            << "tools: " << machine.tools_dir() << "\n"
            << "windows: " << GetWindowsDirectory() << "\n"
            << "system: " << GetSystemDirectory() << "\n"
            << "temp: " << GetTempPath() << "\n";
  for (const auto& drive : machine.drives()) {
    std::cout << drive.letter << ": " << TypeText(drive.type)
              << (drive.read_only ? ", read-only" : "") << ", label \""
              << drive.label << "\", " << drive.host_root << "\n";
  }
  return 0;
}

int Path(const std::string& arg) {
  // A host path prints its Windows path; anything else its host path.
  std::string answer = arg.size() > 0 && arg[0] == '/' ? WindowsPathOf(arg)
                                                        : HostPath(arg);
  // An empty answer means that the conversion, in either direction, found no path.
  if (answer.empty()) {
    std::cerr << "machine: " << arg << ": no such path on the machine\n";
    return 1;
  }
  std::cout << answer << "\n";
  return 0;
}

// Waits for the program and takes over its exit status, cut to the eight bits a POSIX exit status
// carries: 259 becomes 3. A status of 1 may therefore come from the program as well as from a
// failed start.
int Run(const std::string& command_line) {
  StartupInfo startup;
  startup.environment = LogonEnvironment();
  Process process;
  if (!CreateProcess(command_line, startup, &process)) {
    std::cerr << "machine: cannot start " << command_line << ": "
              << SystemErrorText(GetLastError()) << "\n";
    return 1;
  }
  process.Wait();
  return static_cast<int>(process.exit_code() & 0xFF);
}

#ifdef VLM_HAVE_SHELL_LINK
// The callback BootMachine gets for reading shortcuts. It returns false for bytes that do not
// decode and leaves `out` as it was; otherwise target, arguments and working directory are filled
// in that order.
bool DecodeShortcut(const std::string& bytes, StartupShortcut* out) {
  std::optional<ShellLink> link = DecodeShellLink(bytes);
  if (!link) return false;
  *out = {link->target, link->arguments, link->working_directory};
  return true;
}
#endif

int Boot() {
#ifdef VLM_HAVE_SHELL_LINK
  return BootMachine(DecodeShortcut, std::cout) & 0xFF;
#else
  std::cerr << "machine: this build cannot read shortcut files\n";
  return 1;
#endif
}

// The argument counts are exact, so `run` needs its whole command line quoted as one argument;
// `run a b` prints the usage. `init` alone checks its arguments itself.
int Main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "init") return Init(argc, argv);
  if (command == "info" && argc == 2) return Info();
  if (command == "path" && argc == 3) return Path(argv[2]);
  if (command == "run" && argc == 3) return Run(argv[2]);
  if (command == "boot" && argc == 2) return Boot();
  return Usage();
}

}  // namespace
}  // namespace vlm::platform

int main(int argc, char** argv) {
  try {
    // A vlm::Exception from any command ends here as one line on stderr and status 1, like the
    // failures the commands report themselves.
    return vlm::platform::Main(argc, argv);
  } catch (const vlm::Exception& e) {
    std::cerr << "machine: " << e.ClassName() << ": " << e.Message()
              << "\n";
    return 1;
  }
}
