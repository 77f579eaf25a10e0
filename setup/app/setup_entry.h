// The program entry of setup: the run's mode from the command line, the log, the definition
// file and its language, the front end with the background window and the wizard, the
// message loop, and the restart after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlm {

class TIDFTextFile;

// The parameters (without the program path) joined by single blanks: a path with blanks
// that the shell split into several parameters is put together again.
std::string CommandLineText(const std::vector<std::string>& params);
// The system's temporary directory with its trailing backslash.
std::string GetTempDirectory();
// 1 when the file's [Language] section says Language=ENGLISH (letter case and blanks
// aside), 0 otherwise and on any error.
uint8_t ReadLanguage(const TIDFTextFile* file);
// Deletes HKEY_CURRENT_USER\SOFTWARE\VLMUNINSTALL when it exists.
void ClearUninstallMark();

// Exit status of setup.
inline constexpr int kExitCompleted = 0;  // the worker ran and the action completed
inline constexpr int kExitNotCompleted = 1;
inline constexpr int kExitCannotStart = 2;  // definition file, log or front end
inline constexpr int kExitRestart = 3;      // a restart was requested

// Runs setup with the process's command line and returns its exit status.
int SetupMain(int argc, char** argv);

}  // namespace vlm
