// The checks at the start of a run: same-named files on the search path before an
// installation, required files in the source directory before adding subsystems.
#pragma once

namespace vlm {

class TProgressThread;

// False when the user chose to abort the installation at a report.
bool SearchFiles(TProgressThread& worker);
// False when the user cancelled the directory choice. Makes the source directory current.
bool FindReqFiles(TProgressThread& worker);
// Window thread: shows the worker's SearchReport and stores the answer in SearchAnswer.
void ShowSearchReport(TProgressThread& worker);

}  // namespace vlm
