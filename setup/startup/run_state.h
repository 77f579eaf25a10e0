// The settings of one run of setup, shared by every part of it.
//
// Filled by the window thread before the worker starts; the worker reads it and writes only
// NeedReboot (and, when continuing after a restart, SystemName and Language). No locks: the
// hand-over of the worker's start and end orders those accesses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "setup/startup/log_file.h"

namespace vlm {

class TIDFTextFile;

struct RunState {
  std::unique_ptr<TLogFile> LogFile;
  bool ContinueMode = false;
  bool UninstallMode = false;
  TIDFTextFile* SetupIDF = nullptr;  // owned by the entry
  std::string IDFFileName = "setup.idf";
  std::string UninstFileName = "uninst.inf";
  std::string LicenceFileName = "licence.txt";
  std::string SystemName;
  std::string DestDir;
  std::string TempPath;
  bool NeedReboot = false;
  std::string QuestionCaption;  // never assigned: question boxes have empty titles
  std::string ErrorCaption;     // never assigned: error boxes have empty titles
  uint8_t Language = 0;         // 0 Russian, 1 English
  std::string StartDir;
  int32_t SetupType = 0;
  bool InstallTypeSet = true;
};

// The run's one record.
RunState& Run();

// Writes one line to the run's log when the log exists (errors of the log pass to the caller).
void LogLine(const std::string& text);
// Writes lines that follow one another with one open of the log (TLogFile::WriteLines).
void LogLines(const std::vector<std::string>& texts);

}  // namespace vlm
