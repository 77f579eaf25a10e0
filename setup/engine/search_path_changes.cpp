// The installation's directories on the search path, in the registry (NT family) or in
// c:\autoexec.bat (9x), and the process-only change of an unregistered installation.
#include "setup/engine/search_path_changes.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/attributes.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "platform/registry/registry.h"
#include "platform/search_path.h"
#include "setup/catalogue/subsystem_info.h"
#include "setup/engine/progress_thread.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

constexpr uint32_t kErrorBox = platform::kMbTaskModal | platform::kMbIconError;
std::atomic<int> g_broadcasts{0};

void ReportPathError(const char* subdirectory, const std::string& error) {
  ShowPlainMessageBox(Ansi("Ошибка при прописывании пути к каталогу ") + subdirectory + "\r\n" + error,
                      Ansi("Ошибка при прописывании путей"), kErrorBox);
}

bool StartsWithAZ(const std::string& text, const char* prefix, size_t length) {
  return text.size() >= length && UpperAZ(text.substr(0, length)) == prefix;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(platform::HostPath(path), std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + path + "\". " + platform::SystemErrorText(ENOENT));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ClearReadOnly(const std::string& path) {
  const uint32_t attributes = platform::GetFileAttributes(path);
  if (attributes != platform::kInvalidFileAttributes && (attributes & platform::kAttrReadOnly)) {
    platform::SetFileAttributes(path, attributes & ~platform::kAttrReadOnly);
  }
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  if (!platform::ReplaceFileAtomically(path, text)) {
    throw EFCreateError("Cannot create file \"" + path + "\". " +
                        platform::SystemErrorText(platform::GetLastError()));
  }
}

}  // namespace

AutoexecEdit RewriteAutoexec(const std::string& old_text, const std::string& directory,
                             const std::string& short_form, bool add) {
  AutoexecEdit edit;
  std::string& output = edit.text;
  auto append = [&](const std::string& line) {
    if (output.empty()) {
      output = line;
    } else {
      output += "\r\n" + line;
    }
  };
  auto names_directory = [&](const std::string& element) {
    return platform::EqualNamesAnsi(element, directory) ||
           platform::EqualNamesAnsi(element, short_form);
  };
  for (const std::string& raw : SplitTextLines(old_text)) {
    const std::string line = Trim(raw);
    if (StartsWithAZ(line, "REM", 3)) {
      append(line);
      continue;
    }
    size_t prefix_length = 0;
    if (StartsWithAZ(line, "PATH ", 5)) {
      prefix_length = 5;
    } else if (StartsWithAZ(line, "SET PATH ", 9) || StartsWithAZ(line, "SET PATH=", 9)) {
      prefix_length = 9;
    } else {
      append(line);
      continue;
    }
    std::string rebuilt = line.substr(0, prefix_length);
    const std::string rest = Trim(line.substr(prefix_length));
    for (std::string_view piece : SplitList(rest, ';')) {
      const std::string element = Trim(piece);
      if (element.empty()) continue;
      if (names_directory(element)) {
        if (add) return AutoexecEdit{true, {}};
        continue;
      }
      rebuilt += element + ";";
    }
    if (!rebuilt.empty() && rebuilt.back() == ';') rebuilt.pop_back();
    const std::string bare = UpperAZ(Trim(rebuilt));
    if (bare == "PATH" || bare == "SET PATH=" || bare == "SET PATH=%PATH%") continue;
    append(rebuilt);
  }
  if (add) append("SET PATH=" + directory + ";%PATH%");
  return edit;
}

void EditAutoexecPath(const std::string& directory, bool add, bool backup) {
  std::string short_form;
  if (!platform::GetShortPathName(directory, &short_form)) short_form = directory;
  std::string output;
  if (platform::FileExists(kAutoexecBat)) {
    const AutoexecEdit edit = RewriteAutoexec(ReadWholeFile(kAutoexecBat), directory, short_form, add);
    if (edit.unchanged) return;
    if (backup) {
      if (platform::FileExists(kAutoexecBackup)) {
        ClearReadOnly(kAutoexecBackup);
        platform::DeleteFile(kAutoexecBackup);
      }
      if (add) platform::CopyFile(kAutoexecBat, kAutoexecBackup, false);
    }
    ClearReadOnly(kAutoexecBat);
    output = edit.text;
  } else {
    if (!add) return;
    output = "SET PATH=%PATH%;" + directory;
  }
  WriteWholeFile(kAutoexecBat, output);
}

void EditRegistryPath(const std::string& directory, bool add) {
  std::unique_ptr<platform::Registry> registry;
  platform::RegKey key;
  try {
    registry = std::make_unique<platform::Registry>(platform::Machine::Current().RegistryFile());
    key = registry->CreateKey(platform::RegRoot::kLocalMachine, kEnvironmentKey);
  } catch (const ERegistryError&) {
    return;  // a key that cannot be opened is skipped
  }
  const auto old_value = registry->QueryValue(key, "Path");
  std::string joined;
  const std::string old_path = old_value ? old_value->text : std::string();
  for (std::string_view piece : SplitList(old_path, ';')) {
    if (piece.empty() || platform::EqualNamesAnsi(piece, directory)) continue;
    if (!joined.empty()) joined += ";";
    joined += piece;
  }
  const std::string value = add ? directory + ";" + joined : joined;
  platform::SetEnvironmentVariable("Path", value);
  registry->SetValue(key, "Path", platform::RegValue::ExpandSz(value));
}

bool ChangeSearchPath(const std::string& directory, bool add, bool backup, bool broadcast,
                      std::string* error) {
  try {
    if (platform::GetVersionEx().platform_id == 2) {
      EditRegistryPath(directory, add);
      if (broadcast) Dispatcher::Instance().Invoke([] { BroadcastEnvironmentChange(); });
    } else {
      EditAutoexecPath(directory, add, backup);
    }
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

bool RegisterComponentPath(TProgressThread& worker, const std::string& directory) {
  LogLine(" IN function REGISTERCOMPONENTPATH");
  worker.SetCaption(Ansi("Прописывание путей"), "writing path");
  worker.OsVersion = platform::GetVersionEx();
  if (!worker.ReportProgress(60, worker.Caption())) return false;
  const bool broadcast = worker.Wizard().Mode == kModeInstall;
  std::string error;
  if (!ChangeSearchPath(directory + "\\SYSTEM", true, true, broadcast, &error)) {
    ReportPathError("SYSTEM", error);
    return false;
  }
  LogLine(" write path " + directory + "\\SYSTEM");
  worker.AddPosition(80);
  if (!ChangeSearchPath(directory + "\\USER", true, false, broadcast, &error)) {
    ReportPathError("USER", error);
    return false;
  }
  LogLine(" write path " + directory + "\\USER");
  if (!worker.ReportProgress(100, worker.Caption())) return false;
  LogLine(" OUT function REGISTERCOMPONENTPATH");
  return true;
}

bool DelPath(TProgressThread& worker, const std::string& directory) {
  LogLine(" IN function DELPATH");
  worker.SetCaption(Ansi("Удаление каталогов"), "Deleting of the directories");
  worker.SetPosition(0);
  // The first checkpoint comes after both edits: an uninstallation cancelled just before
  // would take the directories of a system that stays installed off the search path.
  if (!worker.CheckCancel()) return false;
  const bool broadcast = worker.Wizard().Mode == kModeInstall;
  std::string error;
  if (!ChangeSearchPath(directory + "\\SYSTEM", false, false, broadcast, &error)) {
    ReportPathError("SYSTEM", error);
    return false;
  }
  worker.AddPosition(50);
  if (!ChangeSearchPath(directory + "\\USER", false, true, broadcast, &error)) {
    ReportPathError("USER", error);
    return false;
  }
  if (!worker.ReportProgress(50, worker.Caption())) return false;
  worker.AddPosition(50);
  LogLine(" OUT function DELPATH");
  return true;
}

void SetProcessPath(const std::string& directory) {
  std::string prefix = directory;
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  const std::string entries = prefix + "EXE\\;" + prefix + "SYSTEM\\;" + prefix + "USER\\";
  const std::string old = platform::GetEnvironmentVariable("Path");
  platform::SetEnvironmentVariable("Path", old.empty() ? entries : entries + ";" + old);
}

void BroadcastEnvironmentChange() { g_broadcasts.fetch_add(1); }

int EnvironmentBroadcastCount() { return g_broadcasts.load(); }

}  // namespace vlm
