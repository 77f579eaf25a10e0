// The checks at the start of a run: same-named files on the search path before an
// installation, required files in the source directory before adding subsystems.
#pragma once

#include <string>

namespace vlm {

class TProgressThread;

// False when the user chose to abort the installation at a report.
bool SearchFiles(TProgressThread& worker);
// False when the user cancelled the directory choice or the run. Makes the source directory
// current.
bool FindReqFiles(TProgressThread& worker);
// Window thread: shows the report through the front end and stores the answer (6
// continue, 1 continue without further reports, 2 abort) in the worker's SearchAnswer.
// Both language forms go to the front end, which shows the run's and lets unattended
// answers match either; SearchReport keeps the form of the run's language.
void ShowSearchReport(TProgressThread& worker, const std::string& russian,
                      const std::string& english);

}  // namespace vlm
