// The emulated Windows workstation: its directory, platform family and drive map.
//
// A machine lives in the directory named by VLM_MACHINE, else in
// $XDG_DATA_HOME/velmora/machine (~/.local/share/velmora/machine). It is created with
// defaults the first time a process needs it, or by InitMachine.
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/system_info.h"

namespace vlm::platform {

enum class PlatformFamily { kNT, k9x };

struct Drive {
  char letter = 0;        // 'A' to 'Z'
  std::string host_root;  // absolute host directory, no trailing '/' except for "/"
  DriveType type = DriveType::kFixed;
  std::string label;      // volume label
  bool read_only = false; // creating, writing, renaming and deleting fail with access denied
};

struct MachineOptions {
  PlatformFamily family = PlatformFamily::kNT;
  std::string tools_dir;   // host directory of reg and the other tools; "" = this program's
  bool writable_z = false;
  bool no_z = false;
};

class Machine {
 public:
  // The machine of this process, loaded (or created with defaults) on first use.
  // Raises EOSError when the directory cannot be created or its settings are damaged.
  static Machine& Current();
  // Forgets the loaded machine, so that the next Current() reads VLM_MACHINE again.
  static void Reset();
  // The directory VLM_MACHINE names, or the default one.
  static std::string DefaultDirectory();

  const std::string& dir() const { return dir_; }
  PlatformFamily family() const { return family_; }
  const std::string& tools_dir() const { return tools_dir_; }
  const std::vector<Drive>& drives() const { return drives_; }
  const Drive* FindDrive(char letter) const;

  // The host path of a full Windows path on one of the drives, components taken as written
  // ("" when no drive holds it). The path calls resolve letter case; this is for the
  // machine's own fixed layout.
  std::string HostPathOf(const std::string& windows) const;

  // Where the machine keeps its registry database.
  std::string RegistryFile() const { return dir_ + "/registry.db"; }

  // Adds or replaces a drive and saves the settings. Returns false (last error set) when the
  // settings cannot be written.
  bool AddDrive(const Drive& drive);
  bool RemoveDrive(char letter);

  // Loads the machine in `dir`; false when it has no settings file or they are damaged.
  bool Load(const std::string& dir, std::string* error);
  bool Save(std::string* error) const;

 private:
  friend bool InitMachine(const std::string&, const MachineOptions&, std::string*);
  std::string dir_;
  PlatformFamily family_ = PlatformFamily::kNT;
  std::string tools_dir_;
  std::vector<Drive> drives_;
};

// Creates (or completes) a machine in `dir` with the defaults of `options`: settings, C:
// with the Windows, system and temporary directories, the shell folders, reg.exe on NT,
// c:\autoexec.bat on 9x, and the default registry values. An existing machine keeps its
// settings. Returns false with a reason in `error`.
bool InitMachine(const std::string& dir, const MachineOptions& options, std::string* error);

}  // namespace vlm::platform
