// The program entry of setup: the command line's switches and the run's mode, the log, the
// definition file and its language, the front end with the background window and the
// wizard, the message loop, the restart after it, and the exit status (exit_status.h).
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

// Runs setup with the process's command line (main's `argc` and `argv`) and returns its
// exit status.
int SetupMain(int argc, char** argv);

}  // namespace vlm
