// The restart on Windows 9x and the continuation run after it: temp.inf in the
// installation directory, the "continue VLM Setup" start-up shortcut, and reading them back.
#pragma once

#include <string>

namespace vlm {

class TProgressThread;

// Saves temp.inf (replacing an old one whole) and creates the start-up shortcut. False
// when temp.inf cannot be saved: then there is nothing to continue from after a restart.
bool MakeSaveInt(TProgressThread& worker);
// The notice that a restart follows.
void AnnounceReboot(TProgressThread& worker);
// The continuation run's first step: Mode, InstallPath, ProgramGroup, QuestionLevel and
// the work trees from the loaded temp.inf (Run().SetupIDF), and its directory made current.
void ReadSavedInformation(TProgressThread& worker);

// Called by the entry: removes the start-up shortcut when a continuation starts, and
// requests the restart when the run asked for one.
void RemoveContinuationLink();
void RebootWindows();
// The last component of the start-up folder's path; empty when none is known.
std::string StartupFolderName();

}  // namespace vlm
