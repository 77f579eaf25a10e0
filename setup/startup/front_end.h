// What a front end shows for setup: the one interface the GUI and the unattended run
// implement. Every call runs on the window thread (callers on other threads go through the
// Dispatcher).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vlm {

// What the progress window reads and drives while the install worker runs. The worker
// implements it; the window keeps it from CreateProgress to FreeProgress.
class ProgressSource {
 public:
  virtual ~ProgressSource() = default;

  // Copies the worker's position and caption under its progress lock (the window's
  // 200 ms timer calls this, then shows the copy).
  virtual void ReadProgress(int32_t& position, std::string& caption) = 0;

  // The Cancel button's protocol, all on the window thread. Pausing is cooperative: the
  // worker stops at its next progress report, plug-in progress call or extractor block and
  // waits there until ResumeWorker; nothing is stopped by a signal, so no lock is held by a
  // paused worker. While the plug-in libraries ask their questions (LibrariesAsking) the
  // worker already waits for the window thread and must not be paused.
  virtual void PauseWorker() = 0;
  virtual void ResumeWorker() = 0;
  // The terminate request: every later progress report answers "stop".
  virtual void RequestCancel() = 0;
  virtual bool LibrariesAsking() = 0;
  // SuspendAll / ResumeAll of the plug-in stage's loader, when one exists; safe while the
  // worker frees the loader.
  virtual void SuspendLibraries() = 0;
  virtual void ResumeLibraries() = 0;
};

// The answers of the file-in-use box (FrontEnd::FileInUse): the system's IDRETRY, IDCANCEL
// and IDCONTINUE; and the box type that offers them where a front end shows a system box
// (MB_CANCELTRYCONTINUE, whose Try Again answers IDTRYAGAIN).
inline constexpr int kIdRetry = 4;
inline constexpr int kIdReplaceAtRestart = 11;
inline constexpr int kIdTryAgain = 10;
inline constexpr uint32_t kMbCancelTryContinue = 0x06;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // A message box. Both texts are given (a box with one text passes it twice): the box
  // shows the one of the run's language, and unattended answers may match either.
  // Returns the button code (IDOK, IDYES, ...).
  virtual int MessageBox(const std::string& russian, const std::string& english,
                         const std::string& title, uint32_t flags) = 0;

  // The progress window of the install worker. Create makes it (hidden or shown, as the
  // front end likes) bound to `source`; Show and Hide change its visibility; Update shows
  // a position (values above 100 show as 100) and a caption, and is what the window's own
  // timer calls with the copy ReadProgress made; Free closes and destroys it, after which
  // `source` is never used again. Creating a window that exists replaces it.
  //
  // These and the two dialogs below have window-less defaults (no window; the answers a
  // run without a screen gives), so that message-box-only front ends stay valid; the GUI
  // and the unattended front end override all of them.
  virtual void CreateProgress(ProgressSource& source) {}
  virtual void ShowProgress() {}
  virtual void HideProgress() {}
  virtual void UpdateProgress(int32_t position, const std::string& caption) {}
  virtual void FreeProgress() {}

  // The same-named file report: a file named like one of the files being installed was
  // found on the search path. Both language forms of the report are given, as for a
  // message box. Returns 6 to continue, 1 to continue without further reports, 2 to abort
  // the installation. Window-less default: 6.
  virtual int SameNamedFileReport(const std::string& russian, const std::string& english) {
    return 6;
  }

  // A file the run must replace or delete is held open by running programs: the box names
  // the file and the programs (both language forms given, as for a message box) and offers
  // Retry (returns 4, IDRETRY), Replace at restart (11, IDCONTINUE: the file is replaced or
  // deleted at the next restart) and Cancel (2). Window-less default, as for an unattended
  // run, where nobody can close the programs: 11.
  virtual int FileInUse(const std::string& russian, const std::string& english) {
    return kIdReplaceAtRestart;
  }

  // The directory choice of a required file that is missing from the source directory.
  // `directory` comes in as the directory looked in and, on OK, goes out as the chosen one;
  // `wanted_file` is the file looked for, which the choice names to the user. Returns 1 (OK)
  // or 2 (Cancel). Window-less default: Cancel.
  virtual int ChooseDirectory(std::string& directory, const std::string& wanted_file) {
    return 2;
  }
};

// The run's front end. Until one is set, boxes go to the platform's message box call with
// the text of the run's language.
FrontEnd& CurrentFrontEnd();
void SetFrontEnd(std::shared_ptr<FrontEnd> front_end);

}  // namespace vlm
