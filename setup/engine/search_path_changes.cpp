// The installation's directories on the search path, in the registry (NT family) or in
// c:\autoexec.bat (9x), and the process-only change of an unregistered installation.
#include "setup/engine/search_path_changes.h"

#include <memory>
#include <vector>

#include "platform/attributes.h"
#include "platform/codepage.h"
#include "platform/directories.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/registry/registry.h"
#include "platform/search_path.h"
#include "platform/system_info.h"
#include "setup/catalogue/subsystem_info.h"
#include "setup/engine/progress_thread.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

constexpr uint32_t kErrorBox = platform::kMbTaskModal | platform::kMbIconError;

void ReportPathError(const char* subdirectory, const std::string& error) {
  ShowPlainMessageBox(std::string("Ошибка при прописывании пути к каталогу ") + subdirectory + "\r\n" + error,
                      "Ошибка при прописывании путей", kErrorBox);
}

bool StartsWithAZ(const std::string& text, const char* prefix, size_t length) {
  return text.size() >= length && UpperAZ(text.substr(0, length)) == prefix;
}

std::string ReadWholeFile(const std::string& path) {
  std::string text;
  if (!platform::ReadWholeFile(path, &text)) {
    throw EFOpenError("Cannot open file \"" + path + "\". " +
                      platform::SystemErrorText(platform::GetLastError()));
  }
  return text;
}

void ClearReadOnly(const std::string& path) {
  const uint32_t attributes = platform::GetFileAttributes(path);
  if (attributes != platform::kInvalidFileAttributes && (attributes & platform::kAttrReadOnly)) {
    platform::SetFileAttributes(path, attributes & ~platform::kAttrReadOnly);
  }
}

// Every element of a ";" list as it stands, empty ones too: "a;;b;" is a, "", b, "".
std::vector<std::string_view> SplitAll(std::string_view list) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t end = list.find(';', start);
    pieces.push_back(list.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::string Joined(const std::vector<std::string_view>& pieces) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += ';';
    out.append(pieces[i]);
  }
  return out;
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  if (!platform::ReplaceFileAtomically(path, text)) {
    throw EFCreateError("Cannot create file \"" + path + "\". " +
                        platform::SystemErrorText(platform::GetLastError()));
  }
}

std::string AutoexecDirectory(const std::string& directory, const std::string& short_form) {
  // The 9x family reads the file in its ANSI code page: the directory goes in as code page
  // 1251, or as its short name where 1251 cannot hold the long one.
  for (const std::string* form : {&directory, &short_form}) {
    bool exact = false;
    std::string cp1251 = platform::Utf8ToCp1251(*form, &exact);
    if (exact) return cp1251;
  }
  throw EInOutError("The directory " + directory +
                    " cannot be written into c:\\autoexec.bat: code page 1251 cannot hold its "
                    "name, and it has no short name that it can hold.");
}

}  // namespace

AutoexecEdit RewriteAutoexec(const std::string& old_text, const std::string& directory,
                             const std::string& short_form, bool add) {
  // Everything but the directory's own elements and the lines left empty by their removal
  // goes back byte for byte: other programs' entries, blanks, line ends, comments.
  AutoexecEdit edit;
  std::string& output = edit.text;
  auto names_directory = [&](std::string_view element) {
    const std::string name = Trim(platform::Cp1251ToUtf8(element));
    return platform::EqualNames(name, directory) || platform::EqualNames(name, short_form);
  };
  size_t start = 0;
  while (start < old_text.size()) {
    size_t end = old_text.find_first_of("\r\n", start);
    size_t next = end == std::string::npos ? old_text.size() : end + 1;
    if (end != std::string::npos && old_text[end] == '\r' && next < old_text.size() &&
        old_text[next] == '\n') {
      ++next;
    }
    if (end == std::string::npos) end = old_text.size();
    const std::string_view raw(old_text.data() + start, end - start);
    const std::string_view ending(old_text.data() + end, next - end);
    start = next;

    size_t lead = 0;
    while (lead < raw.size() && static_cast<unsigned char>(raw[lead]) <= 32) ++lead;
    const std::string line = Trim(raw);
    size_t prefix_length = 0;  // stays 0 for every line but a PATH line
    if (StartsWithAZ(line, "REM", 3)) {
      // a comment, whatever follows
    } else if (StartsWithAZ(line, "PATH ", 5)) {
      prefix_length = 5;
    } else if (StartsWithAZ(line, "SET PATH ", 9) || StartsWithAZ(line, "SET PATH=", 9)) {
      prefix_length = 9;
    }
    if (prefix_length == 0) {
      output.append(raw).append(ending);
      continue;
    }
    const std::string_view rest = raw.substr(lead + prefix_length);
    std::vector<std::string_view> kept_pieces;
    bool found = false;
    for (std::string_view piece : SplitAll(rest)) {
      if (names_directory(piece)) {
        found = true;
      } else {
        kept_pieces.push_back(piece);
      }
    }
    if (!found) {
      output.append(raw).append(ending);
      continue;
    }
    if (add) return AutoexecEdit{true, {}};
    const std::string rebuilt = std::string(raw.substr(0, lead + prefix_length)) + Joined(kept_pieces);
    const std::string bare = UpperAZ(Trim(rebuilt));
    if (bare == "PATH" || bare == "SET PATH=" || bare == "SET PATH=%PATH%") {
      // The line goes with its end; a last line without one takes the break before it,
      // which the installation put there for it.
      if (ending.empty() && start >= old_text.size()) {
        if (output.size() >= 2 && output.compare(output.size() - 2, 2, "\r\n") == 0) {
          output.resize(output.size() - 2);
        } else if (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
          output.pop_back();
        }
      }
      continue;
    }
    output.append(rebuilt).append(ending);
  }
  if (add) {
    // A last line without its end gets one first, and the new line then ends the file as
    // that line did, so that the removal gives the file back byte for byte.
    const std::string line = "SET PATH=" + AutoexecDirectory(directory, short_form) + ";%PATH%";
    if (output.empty()) {
      output = line + "\r\n";
    } else if (output.back() != '\n' && output.back() != '\r') {
      output += "\r\n" + line;
    } else {
      output += line + "\r\n";
    }
  }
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
    registry = platform::OpenMachineRegistry();
    key = registry->CreateKey(platform::RegRoot::kLocalMachine, kEnvironmentKey);
  } catch (const ERegistryError&) {
    return;  // a key that cannot be opened is skipped
  }
  // A value that cannot be read (the read raises) or that is no text is never rewritten: what
  // other programs keep there would be lost.
  const auto old_value = registry->QueryValue(key, "Path");
  if (old_value && old_value->type != platform::RegType::kSz &&
      old_value->type != platform::RegType::kExpandSz) {
    throw EInOutError("The system Path is not text (" +
                      std::string(platform::RegTypeName(old_value->type)) +
                      "); it is left as it is.");
  }
  // Every other element goes back as it was read, empty ones and their order included.
  std::vector<std::string_view> kept;
  bool found = false;
  const std::string old_path = old_value ? old_value->text : std::string();
  for (std::string_view piece : SplitAll(old_path)) {
    if (platform::EqualNames(piece, directory)) {
      found = true;
    } else {
      kept.push_back(piece);
    }
  }
  const std::string rest = Joined(kept);
  const std::string value = add ? directory + ";" + rest : rest;
  platform::SetEnvironmentVariable("Path", value);
  if (!add && !found) return;  // nothing of ours there: the value is not written at all
  // The value keeps its type: a plain string stays one, so that nothing in it starts to be
  // expanded; a new value is expandable, as Windows keeps it.
  platform::RegValue written = old_value && old_value->type == platform::RegType::kSz
                                   ? platform::RegValue::Sz(value)
                                   : platform::RegValue::ExpandSz(value);
  registry->SetValue(key, "Path", written);
}

bool ChangeSearchPath(const std::string& directory, bool add, bool backup, bool broadcast,
                      std::string* error) {
  try {
    if (platform::GetVersionEx().platform_id == 2) {
      EditRegistryPath(directory, add);
      // The broadcast goes out from the window thread (the worker hands it over and waits,
      // as TChangeEnvironmentThread did).
      if (broadcast) Dispatcher::Instance().Invoke([] { platform::BroadcastEnvironmentChange(); });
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
  worker.SetCaption("Прописывание путей", "writing path");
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
  worker.SetCaption("Удаление каталогов", "Deleting of the directories");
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

}  // namespace vlm
