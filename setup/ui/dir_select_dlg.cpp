// The directory selection dialog's logic.
#include "setup/ui/dir_select_dlg.h"

#include <cctype>

#include "platform/directories.h"
#include "platform/drives.h"
#include "platform/find.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "setup/ui/inst_dlg.h"

namespace vlm {
namespace {

// "C:\A\B" -> {"C:\", "C:\A", "C:\A\B"}.
std::vector<std::string> Ancestors(const std::string& path) {
  std::vector<std::string> chain;
  // A path without a drive letter has no ancestors here, and the list then shows just the
  // subfolders.
  if (path.size() < 2 || path[1] != ':') return chain;
  chain.push_back(path.substr(0, 2) + "\\");
  // Starts behind "C:\". For "C:\A\B" the first backslash found is at 4, giving "C:\A"; the scan
  // goes on at 5, finds none and takes the whole path. An empty part between two backslashes adds
  // nothing.
  for (size_t at = 3; at < path.size(); ++at) {
    size_t next = path.find('\\', at);
    if (next == std::string::npos) next = path.size();
    if (next > at) chain.push_back(path.substr(0, next));
    at = next;
  }
  return chain;
}

}  // namespace

TDirSelectDlg::TDirSelectDlg() {
  // The dialog speaks Russian whatever the run's language.
  Caption = "Выбор каталога";
  Button1 = "OK";
  Button2 = "Отмена";
  const uint32_t drives = platform::GetLogicalDrives();
  for (int n = 0; n < 26; ++n) {
    // Bit 0 stands for A:, bit 2 for C:, and so on.
    if (!(drives & (1u << n))) continue;
    const char letter = static_cast<char>('a' + n);
    std::string text = std::string(1, letter) + ":";
    std::string label;
    const std::string root = std::string(1, static_cast<char>('A' + n)) + ":\\";
    // A drive whose label is empty or cannot be read is still listed, with its letter alone.
    if (platform::GetVolumeLabel(root, &label) && !label.empty()) text += " [" + label + "]";
    DriveComboBox1.push_back({letter, text});
  }
  SetDirectory(platform::GetCurrentDirectory());
  if (!Directory.empty()) {
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(Directory[0])));
    // DriveIndex stays -1 when the working directory is on none of the listed drives. LastDrive
    // stays 0, so the first pick in the drive box is applied even if it is the drive already
    // shown.
    for (size_t i = 0; i < DriveComboBox1.size(); ++i) {
      if (DriveComboBox1[i].Letter == drive) DriveIndex = static_cast<int>(i);
    }
  }
}

void TDirSelectDlg::AskFor(const std::string& file) {
  if (file.empty()) {
    Prompt.clear();
  } else if (Run().Language == 1) {
    Prompt = "Choose the directory that holds the file " + file;
  } else {
    Prompt = "Укажите каталог, в котором находится файл " + file;
  }
}

// Moves the process into the path and rebuilds the list from there: the ancestors first, then the
// subfolders. When the path cannot be entered, it returns before touching anything, so the old
// list remains. OpenDirectory passes a reference to a string inside DirectoryListBox1, so path
// must not be read once the list is cleared.
bool TDirSelectDlg::SetDirectory(const std::string& path) {
  if (path.empty() || !platform::SetCurrentDirectory(path)) return false;
  // Read back instead of copied from path, because a path such as "D:" names a directory only the
  // system knows in full.
  Directory = platform::GetCurrentDirectory();
  DirectoryListBox1.clear();
  int indent = 0;
  for (const std::string& ancestor : Ancestors(Directory)) {
    // The search starts before the last character. In "C:\A\B" it finds the backslash at 4 and the
    // name is "B". The root has no earlier backslash, but it takes the whole text as its name.
    const size_t slash = ancestor.find_last_of('\\', ancestor.size() - 2);
    std::string name = indent == 0 ? ancestor : ancestor.substr(slash + 1);
    if (indent == 0) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    // When the loop ends, indent is one level below the current directory, which is the level of
    // the subfolders added further down.
    DirectoryListBox1.push_back({name, ancestor, indent++, true});
  }
  DirectoryIndex = static_cast<int>(DirectoryListBox1.size()) - 1;
  std::string base = Directory;
  // The root already ends with a backslash; the other directories do not.
  if (base.empty() || base.back() != '\\') base += '\\';
  platform::FileFinder finder;
  platform::FindData data;
  for (bool more = finder.First(base + "*.*", platform::kAttrAnyFile, &data); more;
       more = finder.Next(&data)) {
    // The search also returns plain files and the two dot entries, so they are filtered out here.
    if (!(data.attributes & platform::kAttrDirectory) || data.name == "." || data.name == "..") {
      continue;
    }
    DirectoryListBox1.push_back({data.name, base + data.name, indent, false});
  }
  return true;
}

bool TDirSelectDlg::DriveComboBox1Change(int index) {
  if (index < 0 || index >= static_cast<int>(DriveComboBox1.size())) return false;
  DriveIndex = index;
  const char drive = DriveComboBox1[index].Letter;
  if (drive == LastDrive) return true;
  LastDrive = drive;
  // "D:" is the drive's own current directory: where the process last was on that drive,
  // its root before that; on the working directory's drive, the working directory.
  if (SetDirectory(std::string(1, static_cast<char>(std::toupper(drive))) + ":")) return true;
  const std::string letter(1, drive);
  BilingualMessageBox("Ошибка чтения диска " + letter + ":",
                      "Drive " + letter + ": reading error", "", 0);
  return false;
}

bool TDirSelectDlg::OpenDirectory(int index) {
  if (index < 0 || index >= static_cast<int>(DirectoryListBox1.size())) return false;
  return SetDirectory(DirectoryListBox1[index].Path);
}

std::string TDirSelectDlg::Button1Click() {
  // The dialog can also run without a wizard. The process is left in the chosen directory; the
  // wizard's BtnSelDirClick puts the former one back.
  if (TfmInstDlg* wizard = CurrentWizard()) wizard->EditSelDir = Directory;
  return Directory;
}

}  // namespace vlm
