// The directory selection dialog TDirSelectDlg as logic: the drive box, the directory list
// and the two buttons. The list works on the process's working directory, as the user
// moves in it, so that the dialog's result is simply where the user stopped.
#pragma once

#include <string>
#include <vector>

namespace vlm {

class TDirSelectDlg {
 public:
  struct DirItem {
    std::string Name;  // "c:\" for the root, else the folder's name
    std::string Path;  // full path of the folder
    int Indent = 0;
    bool Open = false;  // the current directory or one of its ancestors
  };
  struct DriveItem {
    char Letter = 0;  // lower case, as the drive box shows it
    std::string Text;  // "c: [LABEL]"
  };

  // Creation: the drives of the machine, the working directory and its drive.
  TDirSelectDlg();

  std::string Caption;
  // The line above the list that names the file the choice is made for, in the run's
  // language; empty when the dialog chooses a destination.
  std::string Prompt;
  std::string Button1, Button2;
  std::vector<DriveItem> DriveComboBox1;
  int DriveIndex = -1;
  std::vector<DirItem> DirectoryListBox1;
  int DirectoryIndex = -1;  // the current directory's item
  std::string Directory;    // the list's current directory
  char LastDrive = 0;       // the last drive applied to the list; 0 none

  // The choice is made for the required file `file`: the prompt names it ("" names none).
  void AskFor(const std::string& file);
  // The user picked drive `index` in the drive box. False when the drive could not be read
  // (the error box was shown and the list stayed where it was).
  bool DriveComboBox1Change(int index);
  // The user opened item `index` of the list (a double click): it becomes the working
  // directory. False when it cannot be entered.
  bool OpenDirectory(int index);
  // OK: the chosen directory goes into the wizard's destination box; returns it.
  std::string Button1Click();

 private:
  bool SetDirectory(const std::string& path);
};

}  // namespace vlm
