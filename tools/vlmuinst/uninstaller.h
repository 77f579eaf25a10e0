// What the uninstaller runs: the program and parameter that an uninst.idf names.
#pragma once

#include <string>

namespace vlm::uninstaller {

struct UninstallCommand {
  std::string FileName;   // the installed copy of setup
  std::string ParamStr;   // "UNINSTALL" or empty
  std::string Directory;  // the program's own directory, its working directory
  std::string CommandLine;
};

// Reads [Uninstall] "FileName" and "ParamStr" of the uninstall definition. False with a
// message in `error` when the file is missing, not a definition file, or names no program.
bool ReadUninstallCommand(const std::string& idf_path, UninstallCommand* command,
                          std::string* error);

}  // namespace vlm::uninstaller
