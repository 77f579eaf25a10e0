// The installation's SYSTEM and USER directories on the machine's search path: the system
// environment's "Path" on the NT family, the PATH lines of c:\autoexec.bat on 9x, or only
// this process's Path for an unregistered installation.
#pragma once

#include <string>

namespace vlm {

class TProgressThread;

inline constexpr const char* kAutoexecBat = "c:\\autoexec.bat";
inline constexpr const char* kAutoexecBackup = "c:\\autoexec.vlm";
inline constexpr const char* kEnvironmentKey =
    "\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Adds directory\SYSTEM and directory\USER (fills the worker's OsVersion first).
bool RegisterComponentPath(TProgressThread& worker, const std::string& directory);
// Removes them.
bool DelPath(TProgressThread& worker, const std::string& directory);
// The unregistered installation's change: EXE, SYSTEM and USER in front of this process's
// Path only.
void SetProcessPath(const std::string& directory);

// One directory added or removed in the platform's form. `broadcast`: tell running
// programs (NT family, install mode only). False with the error's text on failure.
bool ChangeSearchPath(const std::string& directory, bool add, bool backup, bool broadcast,
                      std::string* error);
// The two forms; both raise on a file or registry error. Both give back what they read
// byte for byte except the directory's own entries; a Path value that is no text raises and
// stays as it is.
void EditAutoexecPath(const std::string& directory, bool add, bool backup);
void EditRegistryPath(const std::string& directory, bool add);
// The autoexec.bat rewrite itself, without files: `old_text` is the old file's bytes (code
// page 1251), the result the new ones, or nothing when adding finds the directory already on
// a PATH line. `directory` and its 8.3 form `short_form` are UTF-8; the line added names the
// directory in 1251, or its short form where 1251 cannot hold it (raises when neither fits).
struct AutoexecEdit {
  bool unchanged = false;  // adding found the directory: write nothing, back up nothing
  std::string text;
};
AutoexecEdit RewriteAutoexec(const std::string& old_text, const std::string& directory,
                             const std::string& short_form, bool add);

}  // namespace vlm
