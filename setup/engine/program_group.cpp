// The program group: shortcut files in the start menu's programs folder and on the
// desktop, created, deleted and cleared on the window thread.
#include "setup/engine/program_group.h"

#include <exception>
#include <memory>
#include <optional>

#include "platform/directories.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "platform/paths.h"
#include "platform/registry/registry.h"
#include "platform/shell_folders.h"
#include "platform/shell_link/shortcut_file.h"
#include "platform/system_info.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/progress_thread.h"
#include "setup/engine/registry_records.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

using platform::RegRoot;

constexpr uint32_t kErrorBox = platform::kMbTaskModal | platform::kMbIconError;

// The fields of a link entry, "target|arguments|icon|name|description"; missing ones are
// empty and anything after a fifth "|" belongs to nobody.
struct LinkFields {
  std::string target, arguments, icon, name, description;
};

LinkFields SplitLinkEntry(const std::string& entry) {
  std::string fields[5];
  size_t index = 0;
  for (char c : entry) {
    if (c == '|') {
      if (++index == 5) break;
      continue;
    }
    fields[index] += c;
  }
  return {fields[0], fields[1], fields[2], fields[3], fields[4]};
}

std::string ErrorMessage(const std::exception& e) { return e.what(); }

std::string WithoutTrailingBackslash(std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

std::string ShellFolderFromRegistry(const std::string& all_users_value,
                                    const std::string& user_value) {
  if (auto common = platform::GetShellFolder(RegRoot::kLocalMachine, all_users_value)) return *common;
  if (auto user = platform::GetShellFolder(RegRoot::kCurrentUser, user_value)) return *user;
  return "";
}

// One program-group task. The shell work of a task belongs to the window thread; the
// worker (and the entry, before any loop runs) hand it over through the dispatcher, which
// runs it at once when the caller is the window thread itself and otherwise blocks the
// caller until the window thread has run it, serving the hand-over while the window thread
// waits for anything of its own. So no helper thread is needed to carry the hand-over.
class TDealProgramGroupThread {
 public:
  uint8_t task = kCreateLinks;
  const std::vector<std::string>* entries = nullptr;  // not owned
  std::string group;
  bool desktop = false;
  std::string install_dir;  // the installation directory, for kDeleteGroup; "" none
  bool ok = true;
  std::string error;

  // Hands DoTask to the window thread and waits for it.
  void Execute() {
    Dispatcher::Instance().Invoke([this] { DoTask(); });
  }

  void DoTask() {
    ok = true;
    try {
      switch (task) {
        case kCreateLinks:
          CreateLinks();
          break;
        case kDeleteGroup:
          DeleteGroup();
          break;
        case kDeleteLinks:
          DeleteLinks();
          break;
        default:
          RecordError("Неизвестное задание по изменению программной группы");
          break;
      }
    } catch (const std::exception& e) {
      RecordError("Ошибка при изменении программной группы \r\n" + ErrorMessage(e));
    }
  }

 private:
  // Only the first error of a task is kept.
  void RecordError(const std::string& text) {
    if (!ok) return;
    ok = false;
    error = text;
  }

  std::string GroupFolder() {
    try {
      std::string base = desktop ? ShellFolderFromRegistry("Common Desktop", "Desktop")
                                 : ShellFolderFromRegistry("Common Programs", "Programs");
      if (!base.empty() && base.back() != '\\') base += '\\';
      return base + group;
    } catch (const std::exception& e) {
      RecordError("Ошибка при определении каталога программной группы \r\n" +
                  ErrorMessage(e));
      return "";
    }
  }

  void CreateLinks() {
    const std::string folder = GroupFolder();
    if (ok && !platform::ForceDirectories(folder)) {
      RecordError("Ошибка при создании программной группы " + group);
    }
    if (!ok || !entries) return;
    for (const std::string& entry : *entries) {
      const LinkFields fields = SplitLinkEntry(entry);
      platform::ShellLink link;
      link.arguments = fields.arguments;
      link.target = fields.target;
      // The directory part keeps its backslash, as the shell's own path split gives it.
      const size_t slash = fields.target.find_last_of("\\:");
      link.working_directory =
          slash == std::string::npos ? std::string() : fields.target.substr(0, slash + 1);
      link.icon_location = fields.icon;
      link.icon_index = 0;
      link.description = fields.description;
      // An element that cannot even be made into a shortcut (a text longer than a shortcut
      // holds) stops the task: the elements after it are not added either.
      const std::string file = folder + "\\" + fields.name + ".lnk";
      try {
        // A shortcut that cannot be saved does not keep the others from being made.
        if (!platform::SaveShortcut(file, link)) RecordError("Error creation file " + file);
      } catch (const std::exception& e) {
        RecordError("Ошибка при добавлении программного элемента " + fields.name + "\r\n" +
                    ErrorMessage(e));
        return;
      }
    }
  }

  // Deletes the entries' shortcut files from the folder; false at the first one that is
  // there and resists.
  bool DeleteEntryFiles(const std::string& folder) {
    if (!entries) return true;
    const std::string base = WithoutTrailingBackslash(folder);
    for (const std::string& entry : *entries) {
      const std::string name = SplitLinkEntry(entry).name;
      const std::string file = base + "\\" + name + ".lnk";
      if (platform::FileExists(file) && !platform::DeleteFile(file)) {
        RecordError("Ошибка при удалении ссылки. Не найдена ссылка " + group + "\\" +
                    name);
        return false;
      }
    }
    return true;
  }

  void DeleteLinks() {
    const std::string folder = GroupFolder();
    if (!ok) return;
    DeleteEntryFiles(folder);
  }

  // Deletes the shortcuts of the folder that lead into the installation directory; false at
  // the first one that resists. Every shortcut the installation made does, since link
  // targets are taken relative to that directory; this finds also the shortcuts of
  // subsystems added later from a newer medium, which the definition file read for the
  // removal does not name.
  bool DeleteLinksIntoInstallation(const std::string& folder) {
    if (install_dir.empty() || !platform::DirectoryExists(folder)) return true;
    const std::string inside =
        platform::UpperName(WithoutTrailingBackslash(install_dir)) + "\\";
    std::vector<std::string> names;
    platform::FileFinder finder;
    platform::FindData data;
    for (bool found =
             finder.First(platform::JoinPath(folder, "*.lnk"), platform::kAttrAnyFile, &data);
         found; found = finder.Next(&data)) {
      if (!(data.attributes & platform::kAttrDirectory)) names.push_back(data.name);
    }
    for (const std::string& name : names) {
      const std::string file = platform::JoinPath(folder, name);
      const std::optional<platform::ShellLink> link =
          platform::DecodeShellLink(ReadSmallFile(file));
      if (!link || platform::UpperName(link->target).rfind(inside, 0) != 0) continue;
      if (!platform::DeleteFile(file)) {
        RecordError("Ошибка при удалении ссылки. Не найдена ссылка " + group + "\\" +
                    name.substr(0, name.size() - 4));
        return false;
      }
    }
    return true;
  }

  // A shortcut file's bytes; "" when it cannot be read or is far larger than any shortcut.
  static std::string ReadSmallFile(const std::string& path) {
    constexpr int64_t kLargestShortcut = 1 << 20;
    try {
      platform::FileStream stream;
      platform::OpenFailure failure;
      if (!stream.TryOpen(path, platform::OpenMode::kRead, platform::ShareMode::kDenyNone,
                          &failure)) {
        return "";
      }
      const int64_t size = stream.Size();
      if (size <= 0 || size > kLargestShortcut) return "";
      std::string bytes(static_cast<size_t>(size), '\0');
      bytes.resize(stream.Read(bytes.data(), bytes.size()));
      return bytes;
    } catch (const std::exception&) {
      return "";
    }
  }

  // The group folder may be one the user picked from the existing groups of the start
  // menu, holding other programs' shortcuts too: only the installation's own shortcuts
  // (the entries, and whatever leads into the installation directory) are deleted, and the
  // folder goes only when nothing else is left in it.
  void DeleteGroup() {
    const std::string folder = GroupFolder();
    if (!ok) return;
    if (!DeleteEntryFiles(folder) || !DeleteLinksIntoInstallation(folder)) return;
    if (!platform::DirectoryExists(folder) || !IsEmptyDirectory(folder)) return;
    if (!platform::RemoveDirectory(folder)) {
      RecordError("Ошибка при удалении программной группы " + group);
    }
  }

  static bool IsEmptyDirectory(const std::string& folder) {
    platform::FileFinder finder;
    platform::FindData data;
    for (bool found = finder.First(platform::JoinPath(folder, "*"), platform::kAttrAnyFile, &data);
         found; found = finder.Next(&data)) {
      if (data.name != "." && data.name != "..") return false;
    }
    return true;
  }
};

TProgramGroupResult RunProgramGroupTask(uint8_t task, const std::string& group,
                                        const std::vector<std::string>* entries, bool desktop,
                                        const std::string& install_dir) {
  auto deal = std::make_unique<TDealProgramGroupThread>();
  deal->task = task;
  deal->group = group;
  deal->entries = entries;
  deal->desktop = desktop;
  deal->install_dir = install_dir;
  deal->Execute();
  return {deal->ok, deal->error};
}

namespace {

// The shared body of MakePrgGrpHolder and DelPrgGrpHolder: desktop first, then menu, with
// a cancel checkpoint before each and after both, and one box per failed task. False when
// a task failed; `cancelled` tells the caller to leave without its exit line.
bool RunHolderTasks(TProgressThread& worker, uint8_t task, const std::vector<std::string>& desktop,
                    const std::vector<std::string>& menu, const std::string& russian,
                    const std::string& english, bool& cancelled) {
  bool result = true;
  cancelled = false;
  const std::string& group = worker.Wizard().ProgramGroup;
  const std::pair<const std::vector<std::string>*, bool> kinds[] = {{&desktop, true},
                                                                    {&menu, false}};
  for (const auto& [entries, on_desktop] : kinds) {
    if (!worker.ReportProgress(20, worker.Caption())) {
      cancelled = true;
      return false;
    }
    if (entries->empty()) continue;
    const TProgramGroupResult task_result = RunProgramGroupTask(task, group, entries, on_desktop);
    if (!task_result.ok) {
      BilingualMessageBox(russian, english, task_result.error, kErrorBox);
      result = false;
    }
  }
  if (!worker.ReportProgress(100, worker.Caption())) {
    cancelled = true;
    return false;
  }
  return result;
}

// The link entries of every subsystem of `tree`, whatever its Selected says after a
// plug-in stage: kind 0 menu, kind 1 desktop.
std::vector<std::string> InstalledLinks(const TSysTree& tree, int kind) {
  TSysTree all;
  tree.MergeInto(all);
  all.DeselectAll();
  std::vector<std::string> links;
  all.CollectLinks(links, kind);
  return links;
}

}  // namespace

bool MakePrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                      const std::vector<std::string>& menu) {
  LogLine(" IN finction MAKEPRGGRPHOLDER");
  bool cancelled = false;
  const bool result = RunHolderTasks(worker, kCreateLinks, desktop, menu,
                                     "Ошибка при создании программной группы",
                                     "error at creation of program group", cancelled);
  if (cancelled) return false;
  LogLine(" OUT finction MAKEPRGGRPHOLDER");
  return result;
}

bool DelPrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                     const std::vector<std::string>& menu) {
  LogLine(" IN procedure DELPRGGRPHOLDER");
  bool cancelled = false;
  const bool result = RunHolderTasks(worker, kDeleteLinks, desktop, menu,
                                     "Ошибка при удалении программной группы",
                                     "error at deleting of program group", cancelled);
  if (cancelled) return false;
  LogLine(" OUT procedure DELPRGGRPHOLDER");
  return result;
}

void DeleteProgramGroup(TProgressThread& worker) {
  LogLine(" deleting program group");
  try {
    std::string group;
    {
      auto registry = platform::OpenMachineRegistry();
      if (auto key = registry->OpenKey(RegRoot::kLocalMachine, kVelmoraKey)) {
        if (auto value = registry->QueryValue(*key, "Program Group")) group = value->text;
      }
    }
    // An uninstallation interrupted after the records went still names its group in the
    // mark, which the wizard took over.
    if (group.empty() && worker.Wizard().Interrupted) group = worker.Wizard().Interrupted->ProgramGroup;
    LogLine(" program group is " + group);
    if (group.empty()) return;
    const TSysTree* tree = worker.Wizard().UninstallTree.get();
    const std::vector<std::string> desktop = tree ? InstalledLinks(*tree, 1)
                                                  : std::vector<std::string>();
    const std::vector<std::string> menu = tree ? InstalledLinks(*tree, 0)
                                               : std::vector<std::string>();
    const std::string& install_dir = worker.Wizard().InstallPath;
    RunProgramGroupTask(kDeleteGroup, group, &desktop, true, install_dir);
    RunProgramGroupTask(kDeleteGroup, group, &menu, false, install_dir);
  } catch (const std::exception&) {
    BilingualMessageBox("Ошибка изменения реестра!", "error of change of the registry",
                        Run().ErrorCaption, kErrorBox);
  }
}

}  // namespace vlm
