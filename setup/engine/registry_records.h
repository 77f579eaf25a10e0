// The installation's records: its key \Software\Velmora, the installed-subsystem values,
// the Windows uninstall entry, the uninstall definition uninst.idf and the copies of the
// uninstaller and of setup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/catalogue/pending_action.h"

namespace vlm {

class TProgressThread;
struct TWizardFields;

inline constexpr const char* kVelmoraKey = "\\Software\\Velmora";
inline constexpr const char* kUninstallListKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* kUninstallMarkerKey = "\\SOFTWARE\\VLMUNINSTALL";

// Modes of AddDelRegComp.
inline constexpr int kRegisterComponents = 1;
inline constexpr int kUnregisterComponents = 2;

// "Path", "Program Group" and "DestDir"; false when the key cannot be written.
bool WriteReg(TProgressThread& worker);
// Registers the install tree's completed subsystems and imports the medium's registry
// script; false (after a message) when the record of subsystems could not be written.
bool RegisterComp(TProgressThread& worker);
// Registers (mode 1) the install tree or unregisters (mode 2) the uninstall tree; false
// (after a message) when the record could not be changed.
bool AddDelRegComp(TProgressThread& worker, int mode);
// Deletes \Software\Velmora; false when it exists and cannot be deleted.
bool ClearRegistry(TProgressThread& worker);
// The uninstaller and setup copies, uninst.idf and the uninstall entry. False (after a
// message) when a copy, uninst.idf or the entry could not be written; the entry is written
// only after the uninstaller and the setup copy it starts are in place.
bool UninstallCopy(TProgressThread& worker);

// One copy UninstallCopy makes: from the medium (or the installation) to its place.
struct TUninstallCopy {
  std::string From;
  std::string To;
};
// The copies still to make for an installation in `install_path`: a target that exists is
// never replaced, and a target none of whose sources exists is left out. `afresh`: the
// directory is emptied first (a repair), so its targets count as missing.
std::vector<TUninstallCopy> UninstallCopies(const std::string& install_path, bool afresh = false);
// Their size in bytes, for the free-space check.
int64_t UninstallCopyBytes(const std::string& install_path, bool afresh = false);
// Writes uninst.idf in the installation directory; false (after a message naming the file)
// when it cannot be saved.
bool WriteUninstallDefinition(const TWizardFields& wizard);
// The mark of the action in progress (pending_action.h), written before the action's first
// change to the machine and cleared after its last. False (after a message) when the
// registry refuses: an action that cannot leave its mark does not start, and one whose mark
// cannot be cleared has not completed.
bool MarkActionStarted(TPendingKind kind, const std::string& install_path,
                       const std::string& program_group);
bool MarkActionStarted(const TPendingAction& action);
bool MarkActionFinished();
// Writes the installation's records and the system Path to disk (RegFlushKey), so that a
// power loss cannot bring back what an action removed, or take what it wrote, once files
// that depend on it are gone or its mark is cleared.
void FlushRecords();
// Removes every Windows uninstall entry whose uninstall string runs the uninstaller with
// `definition` (an installation's uninst.idf): that installation's own, whatever name it
// has there. The number removed.
int RemoveUninstallEntries(const std::string& definition);
// Whether an uninstall string gives the definition `definition` as its argument (letter
// case ignored).
bool NamesDefinition(const std::string& command_line, const std::string& definition);
// Whether this setup is the installation's own copy under EXE (the one the uninstall string
// starts), which cannot delete its own file while it runs.
bool RunsAsInstalledCopy(const std::string& install_path);
// The temporary a copy of the uninstaller into the Windows directory leaves when it dies.
void RemoveUninstallerTemporary();
// HKEY_CURRENT_USER\SOFTWARE\VLMUNINSTALL "SystemName" after a successful uninstallation.
void MarkUninstalled();
// "Path" of \Software\Velmora; empty when absent.
std::string ReadInstallPath();
// Starts "program arguments" (at most 255 characters) and waits for its end; whether it
// started. A hidden program's output (show state 0) goes to the log, line by line.
bool RunAndWait(const std::string& program, const std::string& arguments, int show_state);

}  // namespace vlm
