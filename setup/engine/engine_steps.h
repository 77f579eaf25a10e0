// The seam between the worker's sequences and the steps of the program group, the restart
// continuation and the file checks.
//
// Those steps live in program_group.cpp, continuation.cpp and file_checks.cpp, written
// against the declarations of program_group.h, continuation.h and file_checks.h. The
// sequences in progress_thread.cpp do not call them directly but through the TEngineSteps
// the worker holds, for two reasons: the worker library links and its sequences can be
// tested before and apart from those steps (tests fill the seam with a recording double,
// which lets a test answer "abort" at the same-named file search or stop at the restart
// request without a shell or a dialog), and the order of calls is checked in one place.
// MakeStandardEngineSteps() gives the seam that forwards to the real steps; the wizard
// passes that one.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vlm {

class TProgressThread;

class TEngineSteps {
 public:
  virtual ~TEngineSteps() = default;

  // Same-named files on the search path before an installation; false: the user aborted.
  virtual bool SearchFiles(TProgressThread& worker) = 0;
  // Required files in the source directory before adding; false: the user gave up.
  virtual bool FindReqFiles(TProgressThread& worker) = 0;

  // Shortcuts of the subsystems completed in this run (entries with absolute targets),
  // desktop first, then menu; and their removal. The result never changes the sequence.
  virtual bool MakePrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                                const std::vector<std::string>& menu) = 0;
  virtual bool DelPrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                               const std::vector<std::string>& menu) = 0;
  // The installation's program group at uninstallation.
  virtual void DeleteProgramGroup(TProgressThread& worker) = 0;

  // The 9x restart: saves temp.inf with the start-up shortcut, then tells the user.
  // False when the state could not be saved; then no restart is asked for.
  virtual bool MakeSaveInt(TProgressThread& worker) = 0;
  virtual void AnnounceReboot(TProgressThread& worker) = 0;
  // The continuation run's first step: the wizard's fields from the loaded temp.inf.
  virtual void ReadSavedInformation(TProgressThread& worker) = 0;
};

// The seam that runs the real steps (defined beside them, in standard_steps.cpp).
std::unique_ptr<TEngineSteps> MakeStandardEngineSteps();

}  // namespace vlm
