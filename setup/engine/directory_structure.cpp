// The installation directory: its structure, the archives extracted into it with their
// bookkeeping in uninst.inf, the removal of what archives brought, and tree deletion.
#include "setup/engine/directory_structure.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/message_box.h"
#include "platform/name_case.h"
#include "setup/catalogue/archive_list.h"
#include "setup/catalogue/sys_tree.h"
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

// Deletes a file whatever its read-only, hidden and system attributes say.
bool DeleteAnyFile(const std::string& path) {
  const uint32_t attributes = platform::GetFileAttributes(path);
  if (attributes != platform::kInvalidFileAttributes) {
    platform::SetFileAttributes(path, attributes & ~(platform::kAttrReadOnly |
                                                     platform::kAttrHidden |
                                                     platform::kAttrSystem));
  }
  return platform::DeleteFile(path);
}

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
      if (!platform::CreateDirectory(full)) {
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
          LogLine(" add to uninstall file " + wizard.InstallPath + name);
        }
        zip.DoAll = true;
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
    if (!usage.SaveToFile(uninst_path)) {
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

// --- DeleteInstallDirectory and the tree helpers ------------------------------------------

namespace {

std::string WithoutTrailingBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool IsKept(const std::string& path, const std::vector<std::string>& keep) {
  return std::any_of(keep.begin(), keep.end(),
                     [&](const std::string& kept) { return platform::EqualNames(kept, path); });
}

// True when a kept file lies somewhere below the directory `path`.
bool HoldsKept(const std::string& path, const std::vector<std::string>& keep) {
  const std::string prefix = platform::UpperName(path + "\\");
  return std::any_of(keep.begin(), keep.end(), [&](const std::string& kept) {
    return platform::UpperName(kept).rfind(prefix, 0) == 0;
  });
}

// Deletes what `directory` holds except the files `keep` names (full paths) and the
// directories on their way. Like DeleteDirectoryTree it takes a directory's files before its
// subdirectories (so uninst.inf goes before the files it lists), never follows a link (a
// junction or symbolic link is removed itself, its target and the target's attributes stay
// as they are) and never shows a box for what resists: the uninstallation goes on without it.
void DeleteTreeExcept(const std::string& directory, const std::vector<std::string>& keep) {
  std::vector<std::string> files, links, directories;
  platform::FileFinder finder;
  platform::FindData data;
  for (bool more = finder.First(directory + "\\*.*", platform::kAttrAnyFile, &data); more;
       more = finder.Next(&data)) {
    if (data.name == "." || data.name == "..") continue;
    std::vector<std::string>& kind = platform::IsRealDirectory(data)                   ? directories
                                     : (data.attributes & platform::kAttrReparsePoint) ? links
                                                                                       : files;
    kind.push_back(directory + "\\" + data.name);
  }
  for (const std::string& file : files) {
    if (!IsKept(file, keep)) DeleteAnyFile(file);
  }
  for (const std::string& link : links) {
    if (!IsKept(link, keep)) platform::DeleteFile(link);
  }
  for (size_t i = directories.size(); i-- > 0;) {
    if (HoldsKept(directories[i], keep)) {
      DeleteTreeExcept(directories[i], keep);
    } else {
      DeleteDirectoryTree(directories[i], false);
    }
  }
}

// What an uninstallation keeps to its very end: the definition the uninstall string names
// and the setup copy it starts, so that an interrupted uninstallation can be started again
// the registered way. uninst.idf goes last of all.
std::vector<std::string> UninstallFiles(const std::string& directory) {
  return {directory + "\\uninst.idf", directory + "\\EXE\\setup.exe",
          directory + "\\EXE\\setup.idf"};
}

}  // namespace

bool DeleteInstallDirectory(TProgressThread& worker, const std::string& install_path) {
  worker.SetCaption("Удаление каталогов", "deleting of the directories");
  if (!worker.ReportProgress(0, worker.Caption())) return true;
  const std::string directory = WithoutTrailingBackslash(install_path);
  LogLine(" deleting directory " + directory);
  if (worker.ReportProgress(20, worker.Caption())) {
    if (!directory.empty()) DeleteTreeExcept(directory, UninstallFiles(directory));
    worker.ReportProgress(100, worker.Caption());
  }
  return true;
}

bool DeleteUninstallFiles(const std::string& install_path) {
  const std::string directory = WithoutTrailingBackslash(install_path);
  if (directory.empty()) return true;
  const std::string definition = UninstallFiles(directory).front();
  DeleteTreeExcept(directory, {definition});
  if (platform::FileExists(definition) && !DeleteAnyFile(definition)) return false;
  if (platform::DirectoryExists(directory)) DeleteDirectoryTree(directory, false);
  return true;
}

bool DeleteDirectoryTree(const std::string& directory, bool show_errors) {
  LogLine(" deleting directory " + directory);
  if (directory.empty()) return false;
  try {
    DeleteDirectoryFiles(directory, show_errors);
    std::vector<std::string> kept;
    platform::FileFinder finder;
    platform::FindData data;
    // A junction or a symbolic link to a directory is removed itself and never entered: an
    // administrator's data folder moved to another disk (mklink /J) stays whole.
    for (bool more = finder.First(directory + "\\*.*", platform::kAttrAnyFile, &data); more;
         more = finder.Next(&data)) {
      if (data.name == "." || data.name == "..") continue;
      const std::string path = directory + "\\" + data.name;
      if (data.attributes & platform::kAttrReparsePoint) {
        const bool removed = platform::DeleteFile(path);
        LogLine(" link " + path + (removed ? " was deleted" : " was not deleted"));
        continue;
      }
      kept.push_back(path);
    }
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
  for (;;) {
    platform::FileFinder finder;
    platform::FindData data;
    bool found = finder.First(directory + "\\*.*", kFiles, &data);
    while (found && (data.attributes & platform::kAttrDirectory)) found = finder.Next(&data);
    if (!found) return true;
    const std::string path = directory + "\\" + data.name;
    // A link is deleted as it is: its target's attributes are not its own to change.
    if (!(data.attributes & platform::kAttrReparsePoint)) {
      platform::SetFileAttributes(path, data.attributes & ~(platform::kAttrReadOnly |
                                                            platform::kAttrHidden |
                                                            platform::kAttrSystem));
    }
    if (!platform::DeleteFile(path)) {
      if (show_errors) {
        BilingualMessageBox("Ошибка удаления файла" + path, "Error deleting file " + path,
                            "Error", kErrorBox);
      }
      return false;
    }
  }
}

}  // namespace vlm
