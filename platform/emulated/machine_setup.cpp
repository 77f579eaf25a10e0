// Filling a fresh machine with the directories, files and registry values Windows has.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/emulated/machine_setup.h"

#include <unistd.h>

#include <cerrno>

#include "platform/name_case.h"
#include "platform/directories.h"
#include "platform/emulated/host_errors.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/registry_database.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/registry/registry.h"
#include "platform/system_info.h"

namespace vlm::platform {
namespace {

constexpr char kAllUsers[] = "C:\\Documents and Settings\\All Users";
constexpr char kUser[] = "C:\\Documents and Settings\\User";

// The machine is not current while it is being filled, so its paths are mapped by hand.
bool Directory(const Machine& machine, const std::string& path, std::string* error) {
  if (ForceDirectories(machine.HostPathOf(path))) return true;
  if (error) *error = "cannot create " + path + ": " + SystemErrorText(GetLastError());
  return false;
}

}  // namespace

std::vector<ShellFolder> DefaultShellFolders(PlatformFamily family) {
  if (family == PlatformFamily::k9x) {
    return {{false, "Programs", "C:\\WINDOWS\\Start Menu\\Programs"},
            {false, "Desktop", "C:\\WINDOWS\\Desktop"},
            {false, "Startup", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"}};
  }
  std::string all = kAllUsers, user = kUser;
  return {{true, "Common Programs", all + "\\Start Menu\\Programs"},
          {true, "Common Desktop", all + "\\Desktop"},
          {true, "Common Startup", all + "\\Start Menu\\Programs\\Startup"},
          {false, "Programs", user + "\\Start Menu\\Programs"},
          {false, "Desktop", user + "\\Desktop"},
          {false, "Startup", user + "\\Start Menu\\Programs\\Startup"}};
}

std::string ShellFolderPath(bool all_users, const std::string& name) {
  const Machine& machine = Machine::Current();
  try {
    RegistryDatabase registry(machine.RegistryFile());
    RegRoot root = all_users ? RegRoot::kLocalMachine : RegRoot::kCurrentUser;
    if (auto key = registry.OpenKey(root, kShellFoldersKey)) {
      auto value = registry.QueryValue(*key, name);
      if (value && (value->type == RegType::kSz || value->type == RegType::kExpandSz)) {
        return value->text;
      }
    }
  } catch (const Exception&) {
    // A damaged registry falls back to the defaults below.
  }
  for (const auto& folder : DefaultShellFolders(machine.family())) {
    if (folder.all_users == all_users && EqualNames(folder.name, name)) return folder.path;
  }
  return "";
}

bool PopulateMachine(const Machine& machine, std::string* error) {
  bool nt = machine.family() == PlatformFamily::kNT;
  std::string system = nt ? "C:\\WINDOWS\\SYSTEM32" : "C:\\WINDOWS\\SYSTEM";
  for (const char* dir : {"C:\\WINDOWS", "C:\\WINDOWS\\TEMP"}) {
    if (!Directory(machine, dir, error)) return false;
  }
  if (!Directory(machine, system, error)) return false;
  if (!nt && !Directory(machine, "C:\\WINDOWS\\COMMAND", error)) return false;
  auto folders = DefaultShellFolders(machine.family());
  for (const auto& folder : folders) {
    if (!Directory(machine, folder.path, error)) return false;
  }
  if (nt) {
    // reg.exe is the tools directory's reg, so that "reg" found along Path runs it.
    std::string link = machine.HostPathOf(system + "\\reg.exe");
    std::string target = machine.tools_dir() + "/reg";
    if (::symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST) {
      if (error) *error = "cannot link reg.exe: " + SystemErrorText(ErrorFromErrno(errno));
      return false;
    }
  } else if (std::string autoexec = machine.HostPathOf("C:\\autoexec.bat");
             !FileExists(autoexec) &&
             !ReplaceFileAtomically(autoexec,
                                    "SET PATH=C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\n")) {
    if (error) *error = "cannot write autoexec.bat: " + SystemErrorText(GetLastError());
    return false;
  }
  try {
    RegistryDatabase registry(machine.RegistryFile());
    Registry::Transaction transaction(registry);
    for (const auto& folder : folders) {
      RegKey key = registry.CreateKey(
          folder.all_users ? RegRoot::kLocalMachine : RegRoot::kCurrentUser, kShellFoldersKey);
      if (!registry.QueryValue(key, folder.name)) {
        registry.SetValue(key, folder.name, RegValue::Sz(folder.path));
      }
    }
    if (nt) {
      RegKey key = registry.CreateKey(RegRoot::kLocalMachine, kEnvironmentKey);
      if (!registry.QueryValue(key, "Path")) {
        registry.SetValue(key, "Path", RegValue::ExpandSz("C:\\WINDOWS\\SYSTEM32;C:\\WINDOWS"));
      }
    }
    transaction.Commit();
  } catch (const Exception& e) {
    if (error) *error = e.Message();
    return false;
  }
  return true;
}

std::string ReadSystemPath(const Machine& machine) {
  try {
    RegistryDatabase registry(machine.RegistryFile());
    if (auto key = registry.OpenKey(RegRoot::kLocalMachine, kEnvironmentKey)) {
      if (auto value = registry.QueryValue(*key, "Path")) return value->text;
    }
  } catch (const Exception&) {
    // No Path is what a damaged registry gives; the caller still gets its other variables.
  }
  return "";
}

}  // namespace vlm::platform
