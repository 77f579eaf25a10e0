// The installation's records: its key \Software\Velmora, the installed-subsystem values,
// the Windows uninstall entry, the uninstall definition uninst.idf and the copies of the
// uninstaller and of setup.
#pragma once

#include <string>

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
// script; always true.
bool RegisterComp(TProgressThread& worker);
// Registers (mode 1) the install tree or unregisters (mode 2) the uninstall tree; always
// true.
bool AddDelRegComp(TProgressThread& worker, int mode);
// Deletes \Software\Velmora; false when it exists and cannot be deleted.
bool ClearRegistry(TProgressThread& worker);
// The uninstaller and setup copies, uninst.idf and the uninstall entry.
void UninstallCopy(TProgressThread& worker);
// Writes uninst.idf in the installation directory; false (after a message naming the file)
// when it cannot be saved.
bool WriteUninstallDefinition(const TWizardFields& wizard);
// HKEY_CURRENT_USER\SOFTWARE\VLMUNINSTALL "SystemName" after a successful uninstallation.
void MarkUninstalled();
// "Path" of \Software\Velmora; empty when absent.
std::string ReadInstallPath();
// Starts "program arguments" (at most 255 characters) and waits for its end; whether it
// started.
bool RunAndWait(const std::string& program, const std::string& arguments, int show_state);

}  // namespace vlm
