// The directory dialog's drive box: which directory the list moves to when a drive is picked.
#include "setup/ui/dir_select_dlg.h"

#include <filesystem>

#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "tests/ui/wizard_fixture.h"

namespace vlm::testing {
namespace {

using DirSelect = WizardTest;

// Regression: picking another drive always opened its root, where the drive's own current
// directory (the process's last one there, as Windows keeps one per drive) was wanted.
TEST_F(DirSelect, AnotherDriveOpensAtItsOwnCurrentDirectory) {
  for (char letter : {'D', 'E'}) {
    platform::Drive drive;
    drive.letter = letter;
    drive.host_root = machine.Scratch(std::string("drive-") + letter);
    ASSERT_TRUE(platform::Machine::Current().AddDrive(drive));
  }
  std::filesystem::create_directories(machine.Scratch("drive-D") + "/Data/Sub/Inner");
  ASSERT_TRUE(platform::SetCurrentDirectory("D:\\Data\\Sub"));
  ASSERT_TRUE(platform::SetCurrentDirectory("C:\\WINDOWS"));

  TDirSelectDlg dialog;
  ASSERT_EQ(dialog.Directory, "C:\\WINDOWS");
  auto pick = [&](char letter) {
    for (size_t i = 0; i < dialog.DriveComboBox1.size(); ++i) {
      if (dialog.DriveComboBox1[i].Letter == letter) return dialog.DriveComboBox1Change(int(i));
    }
    ADD_FAILURE() << "no drive " << letter;
    return false;
  };

  ASSERT_TRUE(pick('d'));
  EXPECT_EQ(dialog.Directory, "D:\\Data\\Sub");
  std::vector<std::string> names;
  for (const auto& item : dialog.DirectoryListBox1) names.push_back(item.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"d:\\", "Data", "Sub", "Inner"}));
  EXPECT_EQ(platform::GetCurrentDirectory(), "D:\\Data\\Sub");

  ASSERT_TRUE(pick('c'));
  EXPECT_EQ(dialog.Directory, "C:\\WINDOWS") << "back where the process was on C:";
  ASSERT_TRUE(pick('e'));
  EXPECT_EQ(dialog.Directory, "E:\\") << "a drive never visited opens at its root";
  EXPECT_TRUE(boxes->shown.empty());
}

// The choice of a required file's directory opened as a bare dialog that never said which
// file it wanted; a destination's choice names none.
TEST_F(DirSelect, TheRequiredFilesChoiceNamesItsFileInTheRunsLanguage) {
  TDirSelectDlg dialog;
  EXPECT_EQ(dialog.Prompt, "");
  dialog.AskFor("vlmrt.dll");
  EXPECT_EQ(dialog.Prompt, "Укажите каталог, в котором находится файл vlmrt.dll");
  vlm::Run().Language = 1;
  dialog.AskFor("vlmrt.dll");
  EXPECT_EQ(dialog.Prompt, "Choose the directory that holds the file vlmrt.dll");
  dialog.AskFor("");
  EXPECT_EQ(dialog.Prompt, "");
}

}  // namespace
}  // namespace vlm::testing
