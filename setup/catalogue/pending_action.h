// The mark of an installation or uninstallation in progress.
//
// The steps of an installation and of an uninstallation change files, registry values,
// the search path and shortcuts one after another; a run that dies between two of them
// leaves a machine that is neither installed nor clean. The worker therefore records what
// it is doing before its first change and clears the record after its last one. A later
// run of setup, or the uninstaller, that finds the mark knows the action never finished
// and where it was working, and finishes it: an interrupted installation is installed
// anew into its directory, an interrupted uninstallation is carried on to the end.
//
// The mark lives in a key of its own, HKEY_LOCAL_MACHINE "\Software\Velmora Setup\Pending",
// so that it outlives the deletion of the installation's key \Software\Velmora:
//   "Action"        "Install" or "Uninstall"
//   "Path"          the installation directory (no trailing backslash)
//   "Program Group" the program group
//   "System name"   the system's name, for messages
#pragma once

#include <optional>
#include <string>

namespace vlm {

inline constexpr const char* kPendingActionKey = "\\Software\\Velmora Setup\\Pending";

enum class TPendingKind { kInstall, kUninstall };

struct TPendingAction {
  TPendingKind Action = TPendingKind::kInstall;
  std::string Path;
  std::string ProgramGroup;
  std::string SystemName;
};

// "Install" / "Uninstall".
const char* PendingKindName(TPendingKind kind);

// The mark on this process's machine; none when there is no mark, when it names no known
// action, or when the registry cannot be read.
std::optional<TPendingAction> ReadPendingAction();
// Writes the mark, replacing an older one; false when the registry cannot be written.
bool WritePendingAction(const TPendingAction& action);
// Removes the mark; true when no mark is left.
bool ClearPendingAction();

}  // namespace vlm
