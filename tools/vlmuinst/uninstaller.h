// What the uninstaller runs: the program and parameter that an uninst.idf names; what it
// does itself when the removal cannot be left to that program; and what it tells the user.
#pragma once

#include <string>

namespace vlm::uninstaller {

struct UninstallCommand {
  std::string FileName;   // the installed copy of setup
  std::string ParamStr;   // "UNINSTALL" or empty
  std::string Directory;  // the program's own directory, its working directory
  std::string CommandLine;
};

// A text for the user in both languages; the run's language picks one.
struct TMessage {
  std::string Russian, English;
};

// Reads [Uninstall] "FileName" and "ParamStr" of the uninstall definition. False with a
// message when the file is not a definition file or names no program.
bool ReadUninstallCommand(const std::string& idf_path, UninstallCommand* command,
                          TMessage* error);

// The directory of an uninst.idf path, without a trailing backslash; "" when it names none.
std::string DirectoryOf(std::string path);

// The language of the installation whose uninst.idf is `idf_path`: 1 (English) when the
// copy of setup.idf beside its setup copy says so, else 0 (Russian).
int InstallationLanguage(const std::string& idf_path);

enum class TFinish {
  kFinished,     // what was left of the installation is removed
  kAlreadyGone,  // nothing was left but the entry (and perhaps setup's own last files)
  kIncomplete,   // files or Path entries stay; the mark stays for the next run
};

// Called when the definition at `idf_path` or the program it names is gone. An
// uninstallation deletes uninst.idf and the setup copy last of all, after the libraries ran
// and after the registry records; a setup copy that is gone leaves this uninstallation to
// be finished here, without the libraries (their uninstall stage ran already, or cannot run
// any more: the log says which): the files (the user's own are kept), the Path entries, the
// program group's shortcuts, the records, the mark and the uninstall entry. An
// installation that left nothing but its entry is gone already: the entry goes.
TFinish FinishWithoutSetup(const std::string& idf_path, TMessage* message);

// Called when the setup copy the definition at `idf_path` names has ended with success.
// Windows does not let a running program delete its own file, so a completed uninstallation
// run by that copy leaves the copy, its setup.idf and the directories that hold them; and
// the copy leaves the uninstall entry that started it, and the mark of its uninstallation.
// All are removed here, the entry only when its uninstall string names `idf_path`, the
// mark last. Nothing is touched unless the uninstallation is complete: uninst.idf deleted,
// the installation's records gone and no other action of that directory in progress.
void FinishCompletedUninstallation(const std::string& idf_path);

}  // namespace vlm::uninstaller
