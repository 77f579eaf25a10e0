// What the uninstaller runs: the program and parameter that an uninst.idf names; and what it
// does itself when an interrupted uninstallation has taken them away already.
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

enum class TInterrupted {
  kNone,        // no interrupted action in that directory: the usual error stands
  kFinished,    // an interrupted uninstallation was finished here
  kNeedsSetup,  // an interrupted action that only setup from the medium can finish
};

// Called when the definition at `idf_path`, or the program it names, cannot be started.
// An uninstallation deletes uninst.idf and the setup copy last of all, after the registry
// records: an uninstallation of that directory still marked as in progress, whose records
// are gone, lacks only the removal of those files and of the directory, done here. For any
// other interrupted action `message` says how to finish it.
TInterrupted FinishInterrupted(const std::string& idf_path, std::string* message);

// Called when the setup copy the definition at `idf_path` names has ended with success.
// Windows does not let a running program delete its own file, so a completed uninstallation
// run by that copy leaves the copy, its setup.idf and the directories that hold them; and
// setup keeps the uninstall entry that started it. Both are removed here, the entry only
// when its uninstall string names `idf_path` and setup's mark of a successful uninstallation
// names its system. Nothing is touched unless the uninstallation is complete: uninst.idf
// deleted, the installation's records gone and no action of that directory in progress.
void FinishCompletedUninstallation(const std::string& idf_path);

}  // namespace vlm::uninstaller
