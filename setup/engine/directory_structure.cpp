// The installation directory: its structure, the archives extracted into it with their
// bookkeeping in uninst.inf, the removal of what archives brought, and tree deletion.
#include "setup/engine/directory_structure.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "setup/catalogue/archive_list.h"
#include "setup/catalogue/installed_records.h"
#include "setup/catalogue/subsystem_info.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/engine/files_in_use.h"
#include "setup/engine/progress_thread.h"
#include "setup/engine/registry_records.h"
#include "setup/idf/idf_param.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "setup/unzip/setup_unzip.h"

namespace vlm {
namespace {

constexpr uint32_t kErrorBox = platform::kMbTaskModal | platform::kMbIconError;

const char* const kSubdirectories[] = {"\\SYSTEM", "\\USER", "\\DATA", "\\EXE", "\\SOURCE", "\\SUBSYS"};

std::string ErrorText(const std::exception& e, const char* separator) {
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) {
    return std::string(ours->ClassName()) + separator + ours->Message();
  }
  return std::string("Exception") + separator + e.what();
}

void ShowCannotCreate(const std::string& directory) {
  BilingualMessageBox("Не могу создать каталог " + directory,
                      "error of creation of the directory " + directory, Run().ErrorCaption,
                      kErrorBox);
}

void ShowCannotSave(const std::string& path) {
  BilingualMessageBox("Ошибка записи " + path, "error of writing " + path,
                      Run().ErrorCaption, kErrorBox);
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// True when `path` names something strictly inside `directory`: the same leading
// components (letter case folded as the machine folds names) and no "." or ".." anywhere.
// uninst.inf can be edited by anyone who can write to the installation directory, so its
// names decide nothing outside it.
bool InsideDirectory(const std::string& path, const std::string& directory) {
  if (directory.empty()) return false;
  std::vector<std::string> base = SplitPath(directory);
  while (!base.empty() && base.back().empty()) base.pop_back();
  const std::vector<std::string> parts = SplitPath(path);
  if (parts.size() <= base.size()) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i >= base.size() && parts[i].empty()) return false;
    if (parts[i] == "." || parts[i] == "..") return false;
    if (i < base.size() && !platform::EqualNames(parts[i], base[i])) return false;
  }
  return true;
}

int32_t CountOf(const TIDFSection& section) { return section.ParamAt(0)->AsInteger(); }

// Deletes a file whatever its read-only, hidden and system attributes say; one a running
// program holds is waited for, asked about, and deleted at the next restart when so
// answered (then true, though it is still there).
bool DeleteAnyFile(const std::string& path) { return DeleteFileInUseAware(path); }

// The file names (folded) that sections still in use list: a file brought by two archives
// stays as long as one of them is installed.
std::set<std::string> FilesStillNeeded(const TIDFTextFile& file, const TIDFSection& except) {
  std::set<std::string> needed;
  for (int s = 0; s < file.SectionCount(); ++s) {
    const TIDFSection* section = file.SectionAt(s);
    if (section == &except || section->ParamCount() == 0) continue;
    bool in_use = true;
    try {
      in_use = CountOf(*section) > 0;
    } catch (const EConvertError&) {
      // A count nobody can read keeps its files: deleting is the step that cannot be undone.
    }
    if (!in_use) continue;
    for (int p = 1; p < section->ParamCount(); ++p) {
      needed.insert(platform::UpperName(section->ParamAt(p)->Name));
    }
  }
  return needed;
}

}  // namespace

std::string ExtractorDestDir(const std::string& path) {
  std::string result = path;
  if (!result.empty() && result.back() == '\\') result.pop_back();
  if (!result.empty() && result.back() == ':') result += '\\';
  return result;
}

// --- MakeDirStruct ------------------------------------------------------------------------

bool MakeDirStruct(TProgressThread& worker, const std::string& directory) {
  LogLine(" IN funtion MAKEDIRSTRUCT");
  bool result = true;
  worker.SetCaption("Создание структуры каталогов", "Creation of structure of the directories");
  if (platform::DirectoryExists(directory)) {
    DeleteDirectoryTree(directory, true);
  } else {
    worker.AddPosition(20);
  }
  if (!worker.CheckCancel()) return result;
  if (!platform::ForceDirectories(directory)) {
    ShowCannotCreate(directory);
    result = false;
  } else {
    LogLine(" directory " + directory + " created");
    if (!worker.ReportProgress(worker.Position() + 20, worker.Caption())) return result;
    for (const char* sub : kSubdirectories) {
      const std::string full = directory + sub;
      if (platform::DirectoryExists(full)) DeleteDirectoryTree(full, true);
      // A file a running program holds stays until the restart, and its folder with it.
      const bool kept = platform::DirectoryExists(full) && LeftForRestartBelow(full);
      if (!kept && !platform::CreateDirectory(full)) {
        result = false;
        ShowCannotCreate(full);
        break;
      }
      LogLine(" directory " + full + "was created");
      if (!worker.ReportProgress(worker.Position() + 20, worker.Caption())) return result;
    }
  }
  if (!result) DeleteDirectoryTree(directory, true);
  LogLine(" OUT funtion MAKEDIRSTRUCT");
  return result;
}

// --- ExtractComponentsFiles ---------------------------------------------------------------

namespace {

enum class ArchiveOutcome { kNext, kFail };

}  // namespace

bool ExtractComponentsFiles(TProgressThread& worker) {
  LogLine(" IN funtion EXTRACTCOMPONENTSFILES");
  worker.SetPosition(0);
  TWizardFields& wizard = worker.Wizard();
  TSetupUnZip& zip = *worker.Extractor;
  zip.Configure();

  const std::string uninst_path = wizard.InstallPath + "\\" + Run().UninstFileName;
  bool result = false;
  try {
    TIDFTextFile usage;
    if (platform::FileExists(uninst_path)) {
      if (usage.LoadFromFile(uninst_path)) {
        LogLine(" loading file" + uninst_path);
      } else {
        // Taking an unreadable file for an empty one would lose every earlier archive's
        // count when it is saved again, and later removals would delete shared files.
        LogLine(" error loading file" + uninst_path);
        BilingualMessageBox("Ошибка чтения " + Run().UninstFileName,
                            "error of reading " + Run().UninstFileName, Run().ErrorCaption,
                            kErrorBox);
        LogLine(" OUT funtion EXTRACTCOMPONENTFILES");
        return false;
      }
    }
    if (!worker.CheckCancel()) {
      LogLine(" OUT funtion EXTRACTCOMPONENTFILES");
      return false;
    }
    TArchiveList archives;
    wizard.InstallTree->CollectArchives(archives, 0);
    LogLine(" get list of archive files");
    // A file in use that could not be left to the restart (the callback outlives this call).
    auto at_restart_failed = std::make_shared<bool>(false);

    for (int a = 0; a < archives.Count(); ++a) {
      const TArchive& archive = *archives.ArchiveAt(a);
      const int32_t count = archive.Count();
      if (Trim(archive.Name).empty()) {
        LogLine(" archive file name is empty");
        if (!worker.CheckCancel()) {
          LogLine(" OUT funtion EXTRACTCOMPONENTFILES");
          return false;
        }
        continue;
      }
      const std::string& short_name = archive.Items(0)->ShortName;
      worker.SetCaption("Копирование файлов подсистемы \"" + short_name + "\"",
                        "Copy files of subsystem \"" + short_name + "\"");
      if (TIDFSection* existing = usage.FindSection(archive.Name)) {
        if (TIDFParam* uses = existing->FindParam("UsesCount")) {
          uses->SetInteger(uses->AsInteger() + count);
        } else {
          existing->InsertParam("UsesCount", 0)->SetInteger(count);
        }
        LogLine(" increment uninstall file");
        continue;
      }
      TIDFSection* section = usage.AddSection(archive.Name);
      section->AddParam("UsesCount")->SetInteger(count);
      if (!worker.CheckCancel()) {
        LogLine(" OUT funtion EXTRACTCOMPONENTFILES");
        return false;
      }
      try {
        zip.SetZipName(archive.Name);
        zip.ReadDirectory();
        // Logged together once the records are made: a line's own open and close would cost
        // more than recording the file.
        std::vector<std::string> added;
        for (int j = 0; j < zip.EntryCount(); ++j) {
          // Directory members: by their attribute, or by their empty file name, which is how
          // archivers that write no attributes mark them ("lib/" with attributes 0).
          if (zip.EntryAttributes(j) & platform::kAttrDirectory) continue;
          if (zip.EntryFileName(j).empty()) continue;
          // The name as the extractor writes it (no "..", roots or drive letters), so that
          // the record names the file that exists and nothing outside the directory.
          std::string name = zip.CleanEntryName(j);
          if (name.empty()) continue;
          name = "\\" + name;
          section->AddParam(wizard.InstallPath + name);
          added.push_back(" add to uninstall file " + wizard.InstallPath + name);
        }
        LogLines(added);
        zip.DoAll = true;
        // A file of the installation held open by a running program: a short wait, then the
        // question, or unattended the replacement at the next restart.
        zip.OnFileInUse = [](unzip::TUnZip&, const std::string& name, int attempt,
                             std::string& suffix) {
          using Action = unzip::TUnZip::TInUseAction;
          // Already left to the restart when the directory was emptied: asked once.
          if (LeftForRestart(name)) {
            suffix = kBesideSuffix;
            return Action::kWriteBeside;
          }
          if (attempt * kInUsePauseMs < kInUseWaitMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kInUsePauseMs));
            return Action::kRetry;
          }
          switch (AskFileInUse(name, false)) {
            case TInUseAnswer::kRetry:
              return Action::kRetry;
            case TInUseAnswer::kAtRestart:
              suffix = kBesideSuffix;
              return Action::kWriteBeside;
            case TInUseAnswer::kCancel:
              return Action::kFail;
          }
          return Action::kFail;
        };
        zip.OnWrittenBeside = [at_restart_failed](unzip::TUnZip&, const std::string& name,
                                                  const std::string& beside) {
          if (!LeaveForRestart(name, beside)) *at_restart_failed = true;
        };
        zip.SetDestDir(ExtractorDestDir(wizard.InstallPath));
        zip.RetainAttributes = true;
        zip.FilesList.push_back("*.*");
        zip.Extract();
      } catch (const EFOpenError&) {
        BilingualMessageBox("Не могу открыть архив " + archive.Name,
                            "the open error of archive " + archive.Name, Run().ErrorCaption,
                            kErrorBox);
        LogLine(" OUT funtion EXTRACTCOMPONENTFILES");
        return false;
      }
    }
    // The file is replaced whole, and only now: an archive that failed half-way leaves the
    // records of the earlier runs as they were.
    if (*at_restart_failed) {
      BilingualMessageBox("Не удалось заменить используемые файлы",
                          "files in use cannot be replaced", Run().ErrorCaption, kErrorBox);
    } else if (!usage.SaveToFile(uninst_path)) {
      ShowCannotSave(uninst_path);
    } else {
      result = true;
    }
  } catch (const std::exception& e) {
    result = false;
    if (!worker.Terminated()) {
      ShowPlainMessageBox(ErrorText(e, " : "), Run().ErrorCaption, kErrorBox);
    }
  }
  LogLine(" OUT funtion EXTRACTCOMPONENTFILES");
  return result;
}

// --- DelCompFiles -------------------------------------------------------------------------

bool DelCompFiles(TProgressThread& worker) {
  if (!Run().InstallTypeSet) return true;
  LogLine(" IN procedure DELCOMPFILES");
  worker.SetCaption("Изменение реестра", "Change of the registry");
  worker.SetPosition(0);
  if (!worker.CheckCancel()) return false;

  const std::string install_path = ReadInstallPath();
  const std::string uninst_path = install_path + "\\" + Run().UninstFileName;
  TIDFTextFile usage;
  if (!usage.LoadFromFile(uninst_path)) {
    BilingualMessageBox("Ошибка чтения " + Run().UninstFileName,
                        "error of reading " + Run().UninstFileName, Run().ErrorCaption, kErrorBox);
    LogLine(" OUT procedure DELCOMPFILES");
    return false;
  }
  if (!worker.CheckCancel()) return false;

  const TArchiveList& archives = *worker.RemovalArchives;
  for (int a = 0; a < archives.Count(); ++a) {
    const TArchive& archive = *archives.ArchiveAt(a);
    TIDFSection* section = usage.FindSection(archive.Name);
    if (!section || section->ParamCount() == 0) continue;
    TIDFParam* uses = section->ParamAt(0);
    const int32_t remaining = uses->AsInteger() - archive.Count();
    uses->SetInteger(remaining);
    if (remaining > 0) continue;
    const std::set<std::string> needed = FilesStillNeeded(usage, *section);
    for (int p = 1; p < section->ParamCount(); ++p) {
      const std::string path = section->ParamAt(p)->Name;
      if (platform::FileExists(path) && InsideDirectory(path, install_path) &&
          !needed.count(platform::UpperName(path))) {
        if (!DeleteAnyFile(path)) {
          BilingualMessageBox("Ошибка удаления файла " + path,
                              "error of deleting of the file " + path, Run().ErrorCaption,
                              kErrorBox);
        }
      }
      if (!worker.CheckCancel()) return false;
    }
    usage.DeleteSectionByName(section->Name);
  }
  bool result = true;
  if (!usage.SaveToFile(uninst_path)) {
    ShowCannotSave(uninst_path);
    result = false;
  }
  LogLine(" OUT procedure DELCOMPFILES");
  return result;
}

// --- ReconcileUsesCounts -------------------------------------------------------------------

bool ReconcileUsesCounts(TProgressThread& worker) {
  const std::string uninst_path = worker.Wizard().InstallPath + "\\" + Run().UninstFileName;
  TIDFTextFile usage;
  TSysTree catalogue;
  if (!platform::FileExists(uninst_path) || !usage.LoadFromFile(uninst_path) ||
      !Run().SetupIDF || !catalogue.LoadTree(Run().SetupIDF)) {
    return false;
  }
  const std::vector<std::string> installed = ReadInstalledNames();
  auto is_installed = [&](const std::string& name) {
    return std::any_of(installed.begin(), installed.end(),
                       [&](const std::string& held) { return platform::EqualNames(held, name); });
  };
  // The archive names compare as the archive list compares them: a-z without case, trimmed.
  std::map<std::string, int32_t> users;
  for (const TSysNode* node : catalogue.AllNodes) {
    if (!is_installed(node->Info.ShortName)) continue;
    for (std::string_view piece : SplitList(node->Info.Archive, ',')) {
      const std::string name = UpperAZ(Trim(piece));
      if (!name.empty()) ++users[name];
    }
  }
  bool changed = false;
  for (int s = 0; s < usage.SectionCount(); ++s) {
    TIDFSection* section = usage.SectionAt(s);
    if (section->ParamCount() == 0) continue;
    TIDFParam* uses = section->ParamAt(0);
    const int32_t count = users[UpperAZ(Trim(section->Name))];
    int32_t before = -1;
    try {
      before = uses->AsInteger();
    } catch (const EConvertError&) {
    }
    if (before == count) continue;
    LogLine(" uses count of " + section->Name + " set to " + std::to_string(count) + " (was " +
            uses->Value + "): the interrupted change had not recorded its subsystems");
    uses->SetInteger(count);
    changed = true;
  }
  if (changed && !usage.SaveToFile(uninst_path)) {
    ShowCannotSave(uninst_path);
    return false;
  }
  return true;
}

// --- DeleteInstallDirectory and the tree helpers ------------------------------------------

namespace {

std::string WithoutTrailingBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The files an uninstallation keeps to its very end: the definition the uninstall string
// names and the setup copy it starts, so that an interrupted uninstallation can be started
// again the registered way. uninst.idf goes last of all. Names relative to the directory.
const char* const kLastFiles[] = {"UNINST.IDF", "EXE\\SETUP.EXE", "EXE\\SETUP.IDF"};
// The other files setup keeps there for itself: what each archive brought, the 9x
// continuation's state.
const char* const kStateFiles[] = {"UNINST.INF", "TEMP.INF"};

// `path` relative to `directory`, letter case folded; "" when it does not lie inside.
std::string RelativeName(const std::string& directory, const std::string& path) {
  const std::string prefix = platform::UpperName(directory) + "\\";
  const std::string folded = platform::UpperName(path);
  if (folded.size() <= prefix.size() || folded.compare(0, prefix.size(), prefix) != 0) return "";
  return folded.substr(prefix.size());
}

// `relative` is `name` itself, or a temporary beside it (an atomic replacement's
// "NAME.~..." or "NAME.N.N.tmp", a copy's "NAME.~copy").
bool IsFileOrItsTemporary(const std::string& relative, const char* name) {
  const size_t length = std::char_traits<char>::length(name);
  return relative.compare(0, length, name) == 0 &&
         (relative.size() == length || relative[length] == '.');
}

bool IsLastFile(const std::string& directory, const std::string& path) {
  const std::string relative = RelativeName(directory, path);
  return std::any_of(std::begin(kLastFiles), std::end(kLastFiles),
                     [&](const char* name) { return relative == name; });
}

// One of the files setup writes for itself in the installation directory, or a temporary
// of one of them.
bool IsSetupStateFile(const std::string& directory, const std::string& path) {
  const std::string relative = RelativeName(directory, path);
  for (const char* name : kLastFiles) {
    if (IsFileOrItsTemporary(relative, name)) return true;
  }
  for (const char* name : kStateFiles) {
    if (IsFileOrItsTemporary(relative, name)) return true;
  }
  return false;
}

struct TreeEntries {
  // `links`: junctions and symbolic links, to files or directories alike. A walk takes them
  // as leaves and removes the link itself, so that no walk leaves the tree through one (an
  // administrator's data folder moved to another disk with mklink /J stays whole), and
  // never touches their attributes, which Windows would set on the target.
  std::vector<std::string> files, links, directories;
};

// The entries of one directory.
TreeEntries ListDirectory(const std::string& directory) {
  TreeEntries entries;
  platform::FileFinder finder;
  platform::FindData data;
  for (bool more = finder.First(directory + "\\*.*", platform::kAttrAnyFile, &data); more;
       more = finder.Next(&data)) {
    if (data.name == "." || data.name == "..") continue;
    std::vector<std::string>& kind = platform::IsRealDirectory(data)                   ? entries.directories
                                     : (data.attributes & platform::kAttrReparsePoint) ? entries.links
                                                                                       : entries.files;
    kind.push_back(directory + "\\" + data.name);
  }
  return entries;
}

// The deletion of an installation's files: a file that stays after its deletion (refused,
// or held open by a program that let it be deleted, so that its name stays until that
// program closes it) is reported once and the walk goes on without it.
class TRemoval {
 public:
  explicit TRemoval(std::string directory) : directory_(std::move(directory)) {}

  bool Complete() const { return complete_; }

  void Remove(const std::string& path, bool is_link = false) {
    const bool deleted = is_link ? platform::DeleteFile(path) : DeleteAnyFile(path);
    if (deleted && (!platform::FileExists(path) || LeftForRestart(path))) return;
    complete_ = false;
    if (reported_.insert(platform::UpperName(path)).second) {
      LogLine(" file " + path + " cannot be deleted: it stays");
    }
  }

  // Every file of the tree for which `doomed` holds, files before subdirectories, and then
  // every directory left empty except the root. A directory still holding something stays.
  template <typename Doomed>
  void Sweep(const std::string& directory, Doomed&& doomed) {
    const TreeEntries entries = ListDirectory(directory);
    for (const std::string& file : entries.files) {
      if (doomed(file)) Remove(file);
    }
    for (const std::string& link : entries.links) {
      if (doomed(link)) Remove(link, true);
    }
    for (size_t i = entries.directories.size(); i-- > 0;) {
      Sweep(entries.directories[i], doomed);
      platform::RemoveDirectory(entries.directories[i]);
    }
  }

  // Logs every file still in the tree except setup's own: what the user keeps.
  void ListKept(const std::string& directory) {
    const TreeEntries entries = ListDirectory(directory);
    for (const std::vector<std::string>* kind : {&entries.files, &entries.links}) {
      for (const std::string& file : *kind) {
        if (IsSetupStateFile(directory_, file) || reported_.count(platform::UpperName(file))) continue;
        LogLine(" kept, not brought by setup: " + file);
      }
    }
    for (const std::string& sub : entries.directories) ListKept(sub);
  }

 private:
  std::string directory_;
  std::set<std::string> reported_;
  bool complete_ = true;
};

// Whether the tree below `directory` holds a file that is not one of setup's own (a running
// setup copy, which the uninstaller removes after it).
bool HoldsOthersFiles(const std::string& install_dir, const std::string& directory) {
  const TreeEntries entries = ListDirectory(directory);
  if (!entries.links.empty()) return true;
  for (const std::string& file : entries.files) {
    if (!IsSetupStateFile(install_dir, file)) return true;
  }
  for (const std::string& sub : entries.directories) {
    if (HoldsOthersFiles(install_dir, sub)) return true;
  }
  return false;
}

// The file names (folded) uninst.inf lists below `directory`; none when it cannot be read.
std::optional<std::set<std::string>> ListedFiles(const std::string& directory) {
  const std::string uninst_path = directory + "\\" + Run().UninstFileName;
  std::set<std::string> listed;
  if (!platform::FileExists(uninst_path)) return listed;
  TIDFTextFile usage;
  if (!usage.LoadFromFile(uninst_path)) return std::nullopt;
  for (int s = 0; s < usage.SectionCount(); ++s) {
    const TIDFSection* section = usage.SectionAt(s);
    for (int p = 1; p < section->ParamCount(); ++p) {
      const std::string& name = section->ParamAt(p)->Name;
      if (InsideDirectory(name, directory)) listed.insert(platform::UpperName(name));
    }
  }
  return listed;
}

}  // namespace

bool RemoveInstallationFiles(const std::string& install_path, bool all_ours) {
  const std::string directory = WithoutTrailingBackslash(install_path);
  if (directory.empty() || !platform::DirectoryExists(directory)) return true;
  TRemoval removal(directory);
  if (all_ours) {
    removal.Sweep(directory, [&](const std::string& file) { return !IsLastFile(directory, file); });
    return removal.Complete();
  }
  // What the archives brought; then setup's own files, uninst.inf last of them: an
  // uninstallation that dies before that finds the list again, one that dies after it has
  // nothing of the archives' left. Whatever else is there the user made, and stays.
  const std::optional<std::set<std::string>> listed = ListedFiles(directory);
  if (!listed) {
    LogLine(" " + Run().UninstFileName + " cannot be read: only setup's own files are deleted");
  } else {
    removal.Sweep(directory, [&](const std::string& file) {
      return listed->count(platform::UpperName(file)) > 0;
    });
  }
  const std::string uninst_path = directory + "\\" + Run().UninstFileName;
  removal.Sweep(directory, [&](const std::string& file) {
    return IsSetupStateFile(directory, file) && !IsLastFile(directory, file) &&
           !platform::EqualNames(file, uninst_path);
  });
  // A listed file that stayed is still the installation's: the list stays with it.
  if (removal.Complete() && platform::FileExists(uninst_path)) removal.Remove(uninst_path);
  removal.ListKept(directory);
  return removal.Complete();
}

bool DeleteInstallDirectory(TProgressThread& worker, const std::string& install_path,
                            bool all_ours) {
  worker.SetCaption("Удаление каталогов", "deleting of the directories");
  if (!worker.ReportProgress(0, worker.Caption())) return true;
  const std::string directory = WithoutTrailingBackslash(install_path);
  LogLine(" deleting directory " + directory);
  bool complete = true;
  if (worker.ReportProgress(20, worker.Caption())) {
    complete = RemoveInstallationFiles(directory, all_ours);
    worker.ReportProgress(100, worker.Caption());
  }
  return complete;
}

bool DeleteUninstallFiles(const std::string& install_path) {
  const std::string directory = WithoutTrailingBackslash(install_path);
  if (directory.empty()) return true;
  // The setup copy cannot delete its own file while it runs (on Windows): the uninstaller
  // that started it removes it afterwards.
  for (const char* name : {"\\EXE\\setup.exe", "\\EXE\\setup.idf"}) {
    if (platform::FileExists(directory + name)) DeleteAnyFile(directory + name);
  }
  const std::string definition = directory + "\\uninst.idf";
  if (platform::FileExists(definition) && !DeleteAnyFile(definition)) return false;
  if (!platform::DirectoryExists(directory)) return true;
  TRemoval removal(directory);
  removal.Sweep(directory, [](const std::string&) { return false; });
  if (platform::RemoveDirectory(directory)) return true;
  // The folders of files deleted at the restart go then too, when nothing else is left.
  LeaveDirectoriesForRestart(directory);
  if (HoldsOthersFiles(directory, directory)) {
    LogLine(" directory " + directory + " stays: it holds files setup did not bring");
  }
  return true;
}

bool DeleteDirectoryTree(const std::string& directory, bool show_errors) {
  LogLine(" deleting directory " + directory);
  if (directory.empty()) return false;
  try {
    DeleteDirectoryFiles(directory, show_errors);
    const TreeEntries entries = ListDirectory(directory);
    for (const std::string& link : entries.links) {
      const bool removed = platform::DeleteFile(link);
      LogLine(" link " + link + (removed ? " was deleted" : " was not deleted"));
    }
    std::vector<std::string> kept = entries.files;
    kept.insert(kept.end(), entries.directories.begin(), entries.directories.end());
    for (size_t i = kept.size(); i-- > 0;) DeleteDirectoryTree(kept[i], show_errors);
    const bool removed = platform::RemoveDirectory(directory);
    LogLine(" directory " + directory + (removed ? " was deleted" : " was not deleted"));
    return removed;
  } catch (const std::exception& e) {
    LogLine(ErrorText(e, " : "));
    return false;
  }
}

bool DeleteDirectoryFiles(const std::string& directory, bool show_errors) {
  constexpr uint32_t kFiles = platform::kAttrReadOnly | platform::kAttrHidden |
                              platform::kAttrSystem | platform::kAttrArchive;
  // Each pass starts a new search, so files created meanwhile are deleted too; a file that
  // stays after its deletion is reported once and passed over from then on, or the search
  // would find it first for ever.
  std::set<std::string> stayed;
  bool result = true;
  for (;;) {
    platform::FileFinder finder;
    platform::FindData data;
    bool found = finder.First(directory + "\\*.*", kFiles, &data);
    while (found && ((data.attributes & platform::kAttrDirectory) ||
                     stayed.count(platform::UpperName(data.name)))) {
      found = finder.Next(&data);
    }
    if (!found) return result;
    const std::string path = directory + "\\" + data.name;
    if (LeftForRestart(path)) {  // asked about already; it goes at the restart
      stayed.insert(platform::UpperName(data.name));
      continue;
    }
    // A link is deleted as it is: the attributes Windows would change are its target's.
    const bool is_link = (data.attributes & platform::kAttrReparsePoint) != 0;
    if (!is_link) {
      platform::SetFileAttributes(path, data.attributes & ~(platform::kAttrReadOnly |
                                                            platform::kAttrHidden |
                                                            platform::kAttrSystem));
    }
    if (is_link ? platform::DeleteFile(path) : DeleteFileInUseAware(path)) {
      if (!platform::FileExists(path)) continue;
      if (LeftForRestart(path)) {
        // Held by a running program: it goes at the next restart.
        stayed.insert(platform::UpperName(data.name));
        continue;
      }
    }
    stayed.insert(platform::UpperName(data.name));
    result = false;
    LogLine(" file " + path + " cannot be deleted: it stays");
    if (show_errors) {
      BilingualMessageBox("Ошибка удаления файла" + path, "Error deleting file " + path,
                          "Error", kErrorBox);
    }
  }
}

}  // namespace vlm
