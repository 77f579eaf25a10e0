// Files held open by running programs: the short wait, the question, the restart's list.
#include "setup/engine/files_in_use.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/attributes.h"
#include "platform/files.h"
#include "platform/files_in_use.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/paths.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/run_state.h"

namespace vlm {
namespace {

std::mutex g_left_mutex;
std::set<std::string> g_left;  // folded paths this run left to the restart
int g_count = 0;               // operations left to the restart, directories aside

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

bool RetryWhileInUse(const std::function<bool()>& attempt) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInUseWaitMs);
  for (;;) {
    if (attempt()) return true;
    if (!platform::IsInUseError(platform::GetLastError())) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kInUsePauseMs));
  }
}

TInUseAnswer AskFileInUse(const std::string& path, bool removal) {
  const std::vector<std::string> holders = platform::FileHolders(path);
  const std::string names = Joined(holders);
  LogLine(" file in use: " + path + (names.empty() ? "" : " (held by " + names + ")"));
  std::string english = "The file " + path + " is in use";
  std::string russian = "Файл " + path + " используется";
  english += names.empty() ? ".\n" : " by " + names + ".\n";
  russian += names.empty() ? ".\n" : " программами: " + names + ".\n";
  english += removal ? "Close the program and choose Retry, or choose Replace at restart: the "
                       "file is deleted when Windows restarts."
                     : "Close the program and choose Retry, or choose Replace at restart: the "
                       "new file replaces it when Windows restarts.";
  russian += removal ? "Закройте программу и нажмите «Повторить» или выберите «Заменить при "
                       "перезагрузке»: файл будет удалён при перезагрузке Windows."
                     : "Закройте программу и нажмите «Повторить» или выберите «Заменить при "
                       "перезагрузке»: новый файл заменит его при перезагрузке Windows.";
  // The box belongs to the window thread; the worker waits for its answer.
  const int answer = Dispatcher::Instance().Call<int>(
      [&] { return CurrentFrontEnd().FileInUse(russian, english); });
  if (answer == kIdRetry) {
    LogLine(" file in use: retry");
    return TInUseAnswer::kRetry;
  }
  if (answer == kIdReplaceAtRestart) return TInUseAnswer::kAtRestart;
  LogLine(" file in use: cancelled");
  return TInUseAnswer::kCancel;
}

bool LeaveForRestart(const std::string& path, const std::string& beside) {
  if (!platform::MoveFileAtRestart(beside.empty() ? path : beside, beside.empty() ? "" : path)) {
    LogLine(" " + path + " cannot be left to the restart: " +
            platform::SystemErrorText(platform::GetLastError()));
    return false;
  }
  {
    std::lock_guard lock(g_left_mutex);
    g_left.insert(platform::UpperName(path));
    ++g_count;
  }
  LogLine(beside.empty() ? " file in use: " + path + " is deleted at the next restart"
                         : " file in use: " + path + " is replaced at the next restart by " + beside);
  return true;
}

bool LeftForRestart(const std::string& path) {
  std::lock_guard lock(g_left_mutex);
  return g_left.count(platform::UpperName(path)) > 0;
}

void ForgetFilesLeftForRestart() {
  std::lock_guard lock(g_left_mutex);
  g_left.clear();
  g_count = 0;
}

int FilesLeftForRestart() {
  std::lock_guard lock(g_left_mutex);
  return g_count;
}

bool LeftForRestartBelow(const std::string& directory) {
  const std::string inside = platform::UpperName(directory) + "\\";
  std::lock_guard lock(g_left_mutex);
  return std::any_of(g_left.begin(), g_left.end(),
                     [&](const std::string& file) { return file.rfind(inside, 0) == 0; });
}

void LeaveDirectoriesForRestart(const std::string& root) {
  const std::string inside = platform::UpperName(root) + "\\";
  std::set<std::string> directories;
  {
    std::lock_guard lock(g_left_mutex);
    for (const std::string& file : g_left) {
      if (file.rfind(inside, 0) != 0) continue;
      for (std::string dir = platform::DirectoryOf(file); dir.size() >= root.size();
           dir = platform::DirectoryOf(dir)) {
        directories.insert(dir);
        if (dir.size() == root.size()) break;
      }
    }
  }
  std::vector<std::string> deepest_first(directories.begin(), directories.end());
  std::sort(deepest_first.begin(), deepest_first.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& dir : deepest_first) {
    // The folded name names the same directory on both systems.
    if (platform::MoveFileAtRestart(dir, "")) LogLine(" directory " + dir + " is removed at the next restart");
  }
}

bool DeleteFileInUseAware(const std::string& path) {
  auto attempt = [&path] {
    const uint32_t attributes = platform::GetFileAttributes(path);
    if (attributes != platform::kInvalidFileAttributes) {
      platform::SetFileAttributes(path, attributes & ~(platform::kAttrReadOnly |
                                                       platform::kAttrHidden | platform::kAttrSystem));
    }
    return platform::DeleteFile(path);
  };
  for (;;) {
    if (RetryWhileInUse(attempt)) return true;
    if (!platform::IsInUseError(platform::GetLastError())) return false;
    switch (AskFileInUse(path, true)) {
      case TInUseAnswer::kRetry:
        continue;
      case TInUseAnswer::kAtRestart:
        return LeaveForRestart(path, "");
      case TInUseAnswer::kCancel:
        return false;
    }
  }
}

}  // namespace vlm
