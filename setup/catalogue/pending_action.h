// The mark of an installation, a change or an uninstallation in progress.
//
// The steps of an action change files, registry values, the search path and shortcuts one
// after another; a run that dies between two of them leaves a machine that is neither
// installed nor clean. The worker therefore records what it is doing before its first
// change and clears the record after its last one. A later run of setup, or the
// uninstaller, that finds the mark knows the action never finished and where it was
// working, and finishes it: an interrupted installation is installed anew into its
// directory, an interrupted change is made again, an interrupted uninstallation is carried
// on to the end.
//
// The mark is one registry value, so that it is seen whole or not at all: Windows has no
// registry transaction that could join several values, and a run killed between two of
// them would leave a mark that mixes two runs. HKEY_LOCAL_MACHINE
// "\Software\Velmora Setup\Pending", value "Mark" (REG_MULTI_SZ), one "Name=Value" string
// per field, in this order:
//   "Action"        "Install", "Change" or "Uninstall"
//   "Path"          the installation directory (no trailing backslash)
//   "Program Group" the program group
//   "System name"   the system's name, for messages
//   "Libraries"     "Done" once an uninstallation's libraries have run their uninstall
//                   stage (they may be gone with the directory afterwards); absent before
// The key lives apart from \Software\Velmora so that it outlives that key's deletion, and
// it is flushed to disk (RegFlushKey) before the action's first change.
//
// The same lines are kept in the file "vlmpend.idf" in the Windows directory, section
// [Pending], replaced whole (written aside, flushed, renamed over): it is written before
// the value and deleted after it, and wins over it. A registry that loses its latest
// changes at a power loss (Wine keeps them in memory until it saves them, whatever
// RegFlushKey asks for) then still leaves the mark.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vlm {

inline constexpr const char* kPendingActionKey = "\\Software\\Velmora Setup\\Pending";
inline constexpr const char* kPendingParentKey = "\\Software\\Velmora Setup";
inline constexpr const char* kPendingMarkValue = "Mark";
inline constexpr const char* kPendingMarkFileName = "vlmpend.idf";

enum class TPendingKind { kInstall, kChange, kUninstall };

struct TPendingAction {
  TPendingKind Action = TPendingKind::kInstall;
  std::string Path;
  std::string ProgramGroup;
  std::string SystemName;
  // An uninstallation whose libraries have run their uninstall stage.
  bool LibrariesDone = false;

  bool operator==(const TPendingAction&) const = default;
};

// "Install" / "Change" / "Uninstall".
const char* PendingKindName(TPendingKind kind);

// The mark's fields as "Name=Value" lines, and back (none when the lines name no known
// action). Letter case of the names and of the action is ignored.
std::vector<std::string> PendingMarkLines(const TPendingAction& action);
std::optional<TPendingAction> ParsePendingMark(const std::vector<std::string>& lines);

// The file that keeps the mark besides the registry: vlmpend.idf in the Windows directory.
std::string PendingMarkFile();

// The mark on this process's machine: the file's, else the registry value's (an older
// setup's mark of four values is read too); none when there is no mark, when it names no
// known action, or when neither can be read.
std::optional<TPendingAction> ReadPendingAction();
// Writes the mark, replacing an older one: the file, then the value, flushed to disk.
// False when either cannot be written.
bool WritePendingAction(const TPendingAction& action);
// Removes the mark: the value (flushed), then the file. True when no mark is left.
bool ClearPendingAction();

// Called after each write of WritePendingAction and ClearPendingAction has reached the disk,
// with its number (1, 2, ...), so that a test can end the process between two writes, as a
// kill or a power loss would. None by default; null removes it.
void SetPendingMarkWriteObserver(void (*observer)(int write));

}  // namespace vlm
