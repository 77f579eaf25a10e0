// Reading, writing and clearing the mark of an action in progress.
#include "setup/catalogue/pending_action.h"

#include <exception>

#include "platform/files.h"
#include "platform/registry/registry.h"
#include "platform/system_info.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

using platform::RegRoot;
using platform::RegValue;

// Keeps the mark of an unfinished action in two places, a text file and a registry value, both
// holding the lines made by PendingMarkLines and read back by ParsePendingMark. Writing goes file
// first and registry second; clearing goes the other way round, so the file covers the whole time
// in which the registry may hold a mark. Reading asks the file first and turns to the registry
// only when the file yields no action. Exceptions inside reading, writing and clearing are caught
// and become an empty result or false.
constexpr char kFileHeader[] = "IDF-CPS-text";

// Shared by the whole process and used without a lock.
void (*g_write_observer)(int) = nullptr;

void Written(int write) {
  if (g_write_observer) g_write_observer(write);
}
constexpr char kFileSection[] = "[Pending]";

// A missing value and one that is not a string both read as empty text.
std::string Text(platform::Registry& registry, const platform::RegKey& key, const char* name) {
  auto value = registry.QueryValue(key, name);
  return value && (value->type == platform::RegType::kSz ||
                   value->type == platform::RegType::kExpandSz)
             ? value->text
             : std::string();
}

// Compares against PendingKindName, so the spelling that is written and the one that is accepted
// cannot drift apart.
std::optional<TPendingKind> KindNamed(const std::string& text) {
  const std::string wanted = UpperAZ(Trim(text));
  for (TPendingKind kind : {TPendingKind::kInstall, TPendingKind::kChange, TPendingKind::kUninstall}) {
    if (wanted == UpperAZ(PendingKindName(kind))) return kind;
  }
  return std::nullopt;
}

// Removes every trailing backslash, so "C:\Velmora\\" becomes "C:\Velmora". Applied on writing and
// on reading alike.
std::string WithoutTrailingBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The lines of the file's [Pending] section; none when the file is missing or not one.
std::optional<std::vector<std::string>> FileLines() {
  std::string contents;
  if (!platform::ReadWholeFile(PendingMarkFile(), &contents)) return std::nullopt;
  std::vector<std::string> lines, section;
  std::string line;
  // A carriage return ends a line and line feeds are dropped, which fits the "\r\n" endings
  // WritePendingAction produces.
  for (char c : contents) {
    if (c == '\n') continue;
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no line ending.
  if (!line.empty()) lines.push_back(line);
  // The header must match exactly, including letter case; otherwise the file counts as no mark at
  // all.
  if (lines.empty() || lines.front() != kFileHeader) return std::nullopt;
  bool inside = false;
  for (const std::string& l : lines) {
    // Any line starting with "[" opens a new section, so lines of other sections are left out.
    if (!l.empty() && l.front() == '[') {
      inside = UpperAZ(l) == UpperAZ(kFileSection);
      continue;
    }
    if (inside && !l.empty()) section.push_back(l);
  }
  return section;
}

std::optional<TPendingAction> ReadRegistryMark() {
  const auto opened_registry = platform::OpenMachineRegistry();
  platform::Registry& registry = *opened_registry;
  auto key = registry.OpenKey(RegRoot::kLocalMachine, kPendingActionKey);
  if (!key) return std::nullopt;
  // Once the value "Mark" exists it alone decides: a wrong type or an unknown action gives no
  // mark, and the older values are not consulted.
  if (auto mark = registry.QueryValue(*key, kPendingMarkValue)) {
    if (mark->type != platform::RegType::kMultiSz) return std::nullopt;
    return ParsePendingMark(mark->strings);
  }
  // The four values an older setup wrote.
  const std::optional<TPendingKind> kind = KindNamed(Text(registry, *key, "Action"));
  if (!kind) return std::nullopt;
  TPendingAction action;
  action.Action = *kind;
  action.Path = WithoutTrailingBackslash(Text(registry, *key, "Path"));
  action.ProgramGroup = Text(registry, *key, "Program Group");
  action.SystemName = Text(registry, *key, "System name");
  return action;
}

}  // namespace

const char* PendingKindName(TPendingKind kind) {
  switch (kind) {
    case TPendingKind::kInstall: return "Install";
    case TPendingKind::kChange: return "Change";
    case TPendingKind::kUninstall: return "Uninstall";
  }
  return "";
}

std::vector<std::string> PendingMarkLines(const TPendingAction& action) {
  std::vector<std::string> lines = {
      std::string("Action=") + PendingKindName(action.Action),
      "Path=" + WithoutTrailingBackslash(action.Path),
      "Program Group=" + action.ProgramGroup,
      "System name=" + action.SystemName,
  };
  if (action.LibrariesDone) lines.push_back("Libraries=Done");
  return lines;
}

std::optional<TPendingAction> ParsePendingMark(const std::vector<std::string>& lines) {
  TPendingAction action;
  std::optional<TPendingKind> kind;
  for (const std::string& line : lines) {
    // Only the first "=" separates name and value, so "System name=A=B" gives the value "A=B".
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = UpperAZ(Trim(line.substr(0, equals)));
    const std::string value = line.substr(equals + 1);
    if (name == "ACTION") {
      // When a name is repeated the last line counts, so a later unknown action also cancels an
      // earlier valid one.
      kind = KindNamed(value);
    } else if (name == "PATH") {
      action.Path = WithoutTrailingBackslash(value);
    } else if (name == "PROGRAM GROUP") {
      action.ProgramGroup = value;
    } else if (name == "SYSTEM NAME") {
      action.SystemName = value;
    } else if (name == "LIBRARIES") {
      action.LibrariesDone = UpperAZ(Trim(value)) == "DONE";
    }
  }
  if (!kind) return std::nullopt;
  action.Action = *kind;
  return action;
}

void SetPendingMarkWriteObserver(void (*observer)(int write)) { g_write_observer = observer; }

std::string PendingMarkFile() {
  std::string directory = platform::GetWindowsDirectory();
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return directory + kPendingMarkFileName;
}

std::optional<TPendingAction> ReadPendingAction() {
  try {
    if (auto lines = FileLines()) {
      // A file without a usable action does not end the search; the registry is still read.
      if (auto action = ParsePendingMark(*lines)) return action;
    }
    return ReadRegistryMark();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool WritePendingAction(const TPendingAction& action) {
  const std::vector<std::string> lines = PendingMarkLines(action);
  std::string text = std::string(kFileHeader) + "\r\n\r\n" + kFileSection + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  try {
    // The file first: whatever the registry keeps after a power loss, the file has it.
    if (!platform::ReplaceFileAtomically(PendingMarkFile(), text)) return false;
    // From here the new mark is already in force, because the file wins over whatever the registry
    // holds. If a registry step below fails, the result is false but the file keeps the new mark.
    Written(1);
    const auto opened_registry = platform::OpenMachineRegistry();
    platform::Registry& registry = *opened_registry;
    const platform::RegKey key = registry.CreateKey(RegRoot::kLocalMachine, kPendingActionKey);
    // All fields go into a single value, so the registry never mixes fields of two actions.
    registry.SetValue(key, kPendingMarkValue, RegValue::MultiSz(lines));
    registry.Flush(key);
    Written(2);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ClearPendingAction() {
  try {
    const auto opened_registry = platform::OpenMachineRegistry();
    platform::Registry& registry = *opened_registry;
    if (registry.DeleteKey(RegRoot::kLocalMachine, kPendingActionKey)) {
      // The deleted key can no longer be flushed itself, so its parent is flushed to bring the
      // deletion to disk.
      if (auto parent = registry.OpenKey(RegRoot::kLocalMachine, kPendingParentKey)) {
        registry.Flush(*parent);
      }
    }
    Written(1);
    // The file last: until the value is gone for good it still holds the mark.
    const std::string file = PendingMarkFile();
    // A file that is already absent counts as success, so clearing twice does no harm. If the
    // deletion fails, the file still holds the mark and the result is false.
    if (platform::FileExists(file) && !platform::DeleteFile(file)) return false;
    Written(2);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vlm
