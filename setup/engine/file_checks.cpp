// The checks at the start of a run: same-named files on the search path, required files
// in the source directory.
#include "setup/engine/file_checks.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/directories.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/find.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/search_path.h"
#include "platform/system_info.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/progress_thread.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

// The report dialog's answers.
constexpr uint8_t kAnswerContinue = 6;
constexpr uint8_t kAnswerContinueQuietly = 1;
constexpr uint8_t kAnswerAbort = 2;

constexpr int kDirectoryChosen = 1;

struct DateTimeText {
  std::string date, time;
};

// A DOS date and time as the short date and long time of the system's Russian locale
// (DD.MM.YYYY, HH:MM:SS); false for fields no calendar holds.
bool FormatDosDateTime(uint32_t dos, DateTimeText* out) {
  const unsigned date = dos >> 16, time = dos & 0xFFFF;
  const unsigned year = 1980 + (date >> 9), month = (date >> 5) & 0x0F, day = date & 0x1F;
  const unsigned hour = time >> 11, minute = (time >> 5) & 0x3F, second = (time & 0x1F) * 2;
  static constexpr unsigned kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDaysIn[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u.%02u.%04u", day, month, year);
  out->date = buffer;
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", hour, minute, second);
  out->time = buffer;
  return true;
}

std::string RussianReport(const std::string& path, const DateTimeText& when, int64_t size) {
  return "Найден файл " + path + "\r\n" + "Дата: " + when.date +
         "  время: " + when.time + "  размер: " + std::to_string(size) +
         " байт" + "\r\n" +
         "Наличие одноименных компонент в пути может привести к " +
         "неправильному функционированию устанавливаемых подсистем";
}

std::string EnglishReport(const std::string& path, const DateTimeText& when, int64_t size) {
  return "The file is retreived " + path + "\r\n" + "Date: " + when.date + "  Time: " +
         when.time + "  Size: " + std::to_string(size) + " bytes\r\n" +
         "Presence of same components in path can result in incorrect " +
         "operation of installed subsystems";
}

// The answer for one name found on the search path: shows the report when the file's
// directory data can be read, else continues silently.
uint8_t ReportFoundFile(TProgressThread& worker, const std::string& path) {
  platform::FileFinder finder;
  platform::FindData data;
  if (!finder.First(path, platform::kAttrAnyFile, &data)) return kAnswerContinue;
  DateTimeText when;
  if (!FormatDosDateTime(data.dos_time, &when)) {
    BilingualMessageBox("Ошибка конвертирования", "error of converting",
                        Run().ErrorCaption, platform::kMbTaskModal | platform::kMbIconError);
    return kAnswerContinue;
  }
  LogLine("founded file " + path);
  const std::string russian = RussianReport(path, when, data.size);
  const std::string english = EnglishReport(path, when, data.size);
  // Another language keeps the previous report, as the dialog would show it.
  switch (Run().Language) {
    case 0:
      worker.SearchReport = russian;
      break;
    case 1:
      worker.SearchReport = english;
      break;
    default:
      break;
  }
  const bool rebuilt = Run().Language <= 1;
  const std::string shown_russian = rebuilt ? russian : worker.SearchReport;
  const std::string shown_english = rebuilt ? english : worker.SearchReport;
  Dispatcher::Instance().Invoke(
      [&] { ShowSearchReport(worker, shown_russian, shown_english); });
  return worker.SearchAnswer;
}

// The directories SearchPath looks in, in its order (the program's, the current, the system
// and the Windows directory, then Path), without those inside `tree`: the directory of an
// interrupted action whose files the run replaces or removes is no other copy of them.
std::vector<std::string> SearchDirectoriesOutside(const std::string& tree) {
  const std::string inside = platform::UpperName(tree) + "\\";
  auto outside = [&](const std::string& directory) {
    std::string folded = platform::UpperName(directory);
    while (!folded.empty() && folded.back() == '\\') folded.pop_back();
    return !folded.empty() && (folded + "\\").rfind(inside, 0) != 0;
  };
  std::vector<std::string> directories;
  for (const std::string& directory :
       {platform::GetProgramDirectory(), platform::GetCurrentDirectory(),
        platform::GetSystemDirectory(), platform::GetWindowsDirectory()}) {
    if (outside(directory)) directories.push_back(directory);
  }
  std::string entry;
  for (char c : platform::GetEnvironmentVariable("Path") + ";") {
    if (c != ';') {
      entry += c;
      continue;
    }
    entry = platform::ExpandEnvironmentStrings(Trim(entry));
    if (outside(entry)) directories.push_back(entry);
    entry.clear();
  }
  return directories;
}

// The interrupted installation or uninstallation whose directory the run takes over; ""
// when there is none.
std::string InterruptedTree(TProgressThread& worker) {
  const std::optional<TPendingAction>& interrupted = worker.Wizard().Interrupted;
  if (!interrupted || interrupted->Action == TPendingKind::kChange) return "";
  std::string path = interrupted->Path;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

void ShowSearchReport(TProgressThread& worker, const std::string& russian,
                      const std::string& english) {
  worker.SearchAnswer =
      static_cast<uint8_t>(CurrentFrontEnd().SameNamedFileReport(russian, english));
}

bool SearchFiles(TProgressThread& worker) {
  LogLine(" IN procedure SEARCHFILES");
  bool result = true;
  std::vector<std::string> names;
  worker.Wizard().InstallTree->CollectCheckFiles(names);
  const std::string interrupted = InterruptedTree(worker);
  if (!interrupted.empty()) {
    LogLine(" the interrupted action's directory " + interrupted +
            " is left out of the search: its files are the ones this run replaces");
  }
  const std::vector<std::string> directories =
      interrupted.empty() ? std::vector<std::string>() : SearchDirectoriesOutside(interrupted);
  const int n = static_cast<int>(names.size());
  for (int i = 0; i < n; ++i) {
    // The steps that follow meet the cancel themselves.
    if (!worker.ReportProgress(100 / (n - i) - 1, worker.Caption())) return result;
    const std::string path = interrupted.empty()
                                 ? platform::SearchPath(names[i], "")
                                 : platform::SearchPath(names[i], "", &directories);
    if (path.empty()) continue;
    const uint8_t answer = ReportFoundFile(worker, path);
    if (answer == kAnswerContinueQuietly) {
      LogLine(" finish search files and continue install");
      break;
    }
    if (answer == kAnswerAbort) {
      LogLine(" finish search files and abort install");
      result = false;
      break;
    }
  }
  LogLine(" OUT procedure SEARCHFILES");
  return result;
}

bool FindReqFiles(TProgressThread& worker) {
  LogLine(" IN function FINDREQFILES");
  RunState& run = Run();
  std::vector<std::string> names;
  worker.Wizard().InstallTree->CollectReqFiles(names);
  auto present = [&](const std::string& name) {
    platform::FileFinder finder;
    platform::FindData data;
    return finder.First(run.DestDir + "\\" + name,
                        platform::kAttrReadOnly | platform::kAttrHidden |
                            platform::kAttrSystem | platform::kAttrArchive,
                        &data);
  };
  for (size_t i = 0; i < names.size();) {
    if (present(names[i])) {
      ++i;
      continue;
    }
    LogLine(" file " + run.DestDir + "\\" + names[i] + " not found");
    // Every answer starts the check again, so a front end that keeps answering (a user
    // picking the same directory, an answer file) must still be able to stop it.
    if (!worker.CheckCancel()) return false;
    std::string directory = run.DestDir;
    const int choice = Dispatcher::Instance().Call<int>(
        [&] { return CurrentFrontEnd().ChooseDirectory(directory, names[i]); });
    if (choice != kDirectoryChosen) return false;
    run.DestDir = directory;
    LogLine(" destination directory is " + run.DestDir);
    i = 0;  // the new directory must hold every name, the ones already seen too
  }
  // The added subsystems' archives are named without a directory and read from here.
  if (platform::DirectoryExists(run.DestDir) && !platform::SetCurrentDirectory(run.DestDir)) {
    throw EInOutError("Cannot change to the directory " + run.DestDir);
  }
  LogLine(" OUT function FINDREQFILES");
  return true;
}

}  // namespace vlm
