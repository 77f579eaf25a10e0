// Shortcuts of the program group: written as .lnk files on the window thread, read back,
// deleted by name, and the group folders cleared at uninstallation.
#include <filesystem>

#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "setup/engine/program_group.h"
#include "steps_fixture.h"

namespace vlm::testing {
namespace {

using platform::RegRoot;
using platform::ShellLink;

// Runs the program-group steps against a temporary machine and checks the shortcut files, message
// boxes and log lines they leave. Tests pass lists of pipe-separated entries to MakePrgGrpHolder
// and DelPrgGrpHolder inside OnWorker, so the step runs on a worker while the test thread serves
// its window calls; RunProgramGroupTask is called directly. Expected paths combine a shell folder
// with wizard_->ProgramGroup, so both sides depend on the same registry values and group name.
// UninstallGroup extends the fixture with an installed tree, and its tests must record the group
// in the registry before DeleteProgramGroup.
class ProgramGroup : public StepsTest {
 protected:
  // The shell folder is asked for on each call and not cached, so the path follows the machine's
  // present values.
  std::string MenuFolder() { return ShellFolder(true, "Common Programs") + "\\" + Group(); }
  std::string DesktopFolder() { return ShellFolder(true, "Common Desktop") + "\\" + Group(); }
  std::string Group() { return wizard_->ProgramGroup; }
  bool Exists(const std::string& path) { return platform::FileExists(path); }
};

TEST_F(ProgramGroup, ShortcutsAreWrittenInBothFoldersAndReadBackWithCyrillicNames) {
  const std::string viewer = "Просмотр данных";
  // An entry reads target|arguments|icon|name|description. Here view.exe gets the argument -d, the
  // icon text "C:\Velmora\icons.dll,3" and a description, while the fourth field names the .lnk
  // file.
  const std::vector<std::string> desktop = {
      "C:\\Velmora\\BIN\\view.exe|-d|C:\\Velmora\\icons.dll,3|" + viewer + "|"
      "Просмотр всех данных"};
  const std::vector<std::string> menu = {
      "C:\\Velmora\\BIN\\app.exe|/x y|app.ico|Справка|Описание",
      // Fewer than five fields: no arguments, no icon, no description.
      "C:\\Velmora\\BIN\\tool.exe|||Tool"};
  OnWorker([&] { EXPECT_TRUE(MakePrgGrpHolder(*worker_, desktop, menu)); });

  // Holds what the three expected links share. The working directory is the target's own folder
  // with its trailing backslash, which fits here because the targets all lie in C:\Velmora\BIN.
  auto link = [](std::string target, std::string arguments, std::string icon,
                 std::string description) {
    ShellLink l;
    l.target = std::move(target);
    l.arguments = std::move(arguments);
    l.working_directory = "C:\\Velmora\\BIN\\";
    l.icon_location = std::move(icon);
    // The ",3" of the first entry stays in the icon location text; it is not split off into the
    // index, which is expected to be 0.
    l.icon_index = 0;
    l.description = std::move(description);
    return l;
  };
  struct Expected {
    std::string file;
    ShellLink link;
  };
  const Expected expected[] = {
      {DesktopFolder() + "\\" + viewer + ".lnk",
       link("C:\\Velmora\\BIN\\view.exe", "-d", "C:\\Velmora\\icons.dll,3",
            "Просмотр всех данных")},
      {MenuFolder() + "\\Справка.lnk",
       link("C:\\Velmora\\BIN\\app.exe", "/x y", "app.ico", "Описание")},
      {MenuFolder() + "\\Tool.lnk", link("C:\\Velmora\\BIN\\tool.exe", "", "", "")},
  };
  // ReadLink gives no value for a missing file, so the ASSERT has to come before the dereference.
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.file);
    auto written = ReadLink(e.file);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, e.link);
  }
  EXPECT_TRUE(front_->boxes().empty());
  EXPECT_TRUE(log_->Has(" IN finction MAKEPRGGRPHOLDER"));
  EXPECT_TRUE(log_->Has(" OUT finction MAKEPRGGRPHOLDER"));
  // With both lists done the progress stands at its end value, 100.
  EXPECT_EQ(worker_->Position(), 100);
}

// The menu list is empty, so its group folder must not appear. A.lnk on the desktop shows that the
// step did run.
TEST_F(ProgramGroup, OnlyDesktopEntriesMakeNoMenuFolder) {
  const std::vector<std::string> desktop = {"C:\\Velmora\\a.exe|||A"};
  OnWorker([&] { MakePrgGrpHolder(*worker_, desktop, {}); });
  EXPECT_TRUE(Exists(DesktopFolder() + "\\A.lnk"));
  EXPECT_FALSE(platform::DirectoryExists(MenuFolder()));
}

// The entry that fails is placed first, so Old and New prove that the step went on after it. The
// failure still makes the whole result false.
TEST_F(ProgramGroup, AnExistingShortcutIsOverwrittenAndOneThatCannotBeSavedDoesNotStopTheOthers) {
  ASSERT_TRUE(platform::ForceDirectories(MenuFolder()));
  const std::string locked = MenuFolder() + "\\Locked.lnk";
  const std::string old_link = MenuFolder() + "\\Old.lnk";
  // Both files hold plain text and no shortcut data, so a target read back from Old.lnk can only
  // come from the new file.
  ASSERT_TRUE(platform::ReplaceFileAtomically(locked, "old"));
  ASSERT_TRUE(platform::ReplaceFileAtomically(old_link, "old"));
  // The read-only attribute is what makes saving Locked.lnk fail, and the file has to exist before
  // it can carry the attribute.
  ASSERT_TRUE(platform::SetFileAttributes(locked, platform::kAttrReadOnly));
  const std::vector<std::string> menu = {"C:\\V\\a.exe|||Locked", "C:\\V\\b.exe|||Old",
                                         "C:\\V\\c.exe|||New"};
  OnWorker([&] { EXPECT_FALSE(MakePrgGrpHolder(*worker_, {}, menu)); });

  // One failed save gives one box, whose title carries the full path of the file.
  ASSERT_EQ(front_->boxes().size(), 1u);
  EXPECT_EQ(front_->boxes()[0].english, "error at creation of program group");
  EXPECT_EQ(front_->boxes()[0].russian, "Ошибка при создании программной группы");
  EXPECT_EQ(front_->boxes()[0].title, "Error creation file " + locked);
  EXPECT_EQ(ReadLink(old_link)->target, "C:\\V\\b.exe");
  EXPECT_EQ(ReadLink(MenuFolder() + "\\New.lnk")->target, "C:\\V\\c.exe");
}

// An element that cannot be made into a shortcut at all stops the elements after it, and
// the error names the element.
TEST_F(ProgramGroup, AnElementThatCannotBeMadeStopsTheRestAndIsNamed) {
  // The limit quoted in the error is 65535 characters, so 70000 is over it. The text goes into the
  // fifth field, which leaves the name "Big" usable in the message.
  const std::string too_long(70000, 'x');  // more than a shortcut's text holds
  const std::vector<std::string> menu = {"C:\\V\\a.exe|||First", "C:\\V\\b.exe|||Big|" + too_long,
                                         "C:\\V\\c.exe|||After"};
  OnWorker([&] { EXPECT_FALSE(MakePrgGrpHolder(*worker_, {}, menu)); });

  ASSERT_EQ(front_->boxes().size(), 1u);
  EXPECT_EQ(front_->boxes()[0].english, "error at creation of program group");
  EXPECT_EQ(front_->boxes()[0].title,
            "Ошибка при добавлении программного элемента "
                "Big\r\nshortcut description is longer than 65535 characters");
  // Shortcuts made before the failure stay on disk; nothing is rolled back.
  EXPECT_TRUE(Exists(MenuFolder() + "\\First.lnk"));
  EXPECT_FALSE(Exists(MenuFolder() + "\\Big.lnk"));
  EXPECT_FALSE(Exists(MenuFolder() + "\\After.lnk"));
}

TEST_F(ProgramGroup, DeletingRemovesTheNamedShortcutsAndPassesOverMissingOnes) {
  const std::vector<std::string> menu = {"C:\\V\\a.exe|||Первый", "C:\\V\\b.exe|||Keep"};
  const std::vector<std::string> desktop = {"C:\\V\\d.exe|||Desk"};
  OnWorker([&] { MakePrgGrpHolder(*worker_, desktop, menu); });
  // Only field 4 counts; "Gone" was never made.
  const std::vector<std::string> remove_menu = {"X:\\other.exe|||Первый", "|||Gone"};
  // The first menu entry has another target than the shortcut was made with, and the second has no
  // file at all. Neither is a failure, so the result is true and no box appears.
  OnWorker([&] { EXPECT_TRUE(DelPrgGrpHolder(*worker_, desktop, remove_menu)); });

  EXPECT_FALSE(Exists(MenuFolder() + "\\Первый.lnk"));
  EXPECT_TRUE(Exists(MenuFolder() + "\\Keep.lnk"));
  EXPECT_FALSE(Exists(DesktopFolder() + "\\Desk.lnk"));
  EXPECT_TRUE(front_->boxes().empty());
  EXPECT_TRUE(log_->Has(" OUT procedure DELPRGGRPHOLDER"));
}

// Deleting differs from making here: a file that cannot be saved is passed over, but a file that
// cannot be deleted ends the step.
TEST_F(ProgramGroup, DeletingStopsAtTheFirstShortcutThatResists) {
  const std::vector<std::string> menu = {"C:\\V\\a.exe|||A", "C:\\V\\b.exe|||B"};
  OnWorker([&] { MakePrgGrpHolder(*worker_, {}, menu); });
  // The attribute is set between the two steps: before the first there is no A.lnk to protect, and
  // B.lnk behind it must exist to show where the deletion stopped.
  ASSERT_TRUE(platform::SetFileAttributes(MenuFolder() + "\\A.lnk", platform::kAttrReadOnly));
  OnWorker([&] { EXPECT_FALSE(DelPrgGrpHolder(*worker_, {}, menu)); });

  ASSERT_EQ(front_->boxes().size(), 1u);
  EXPECT_EQ(front_->boxes()[0].english, "error at deleting of program group");
  EXPECT_EQ(front_->boxes()[0].title,
            "Ошибка при удалении ссылки. Не найдена ссылка " + Group() + "\\A");
  EXPECT_TRUE(Exists(MenuFolder() + "\\B.lnk")) << "the entries after the failure stay";
}

TEST_F(ProgramGroup, CancelledBeforeTheTasksLeavesWithoutTheExitLine) {
  // The cancellation is set before the step starts, so the step returns false with no shortcut
  // made.
  worker_->Terminate();
  OnWorker([&] { EXPECT_FALSE(MakePrgGrpHolder(*worker_, {"C:\\a.exe|||A"}, {})); });
  EXPECT_FALSE(Exists(DesktopFolder() + "\\A.lnk"));
  EXPECT_FALSE(log_->Has(" OUT finction MAKEPRGGRPHOLDER"));
}

TEST_F(ProgramGroup, TheFolderComesFromTheAllUsersValueThenTheUsersThenTheCurrentDirectory) {
  const std::vector<std::string> entry = {"C:\\a.exe|||A"};
  ASSERT_TRUE(platform::ForceDirectories("C:\\Work"));
  ASSERT_TRUE(platform::SetCurrentDirectory("C:\\Work"));
  // The folders of the first two cases are worked out here, while both registry values still
  // exist. "C:\Work" is the current directory set above.
  struct Case {
    const char* what;
    bool keep_common;
    bool keep_user;
    std::string folder;  // without the group
  } cases[] = {
      {"all users", true, true, ShellFolder(true, "Common Programs")},
      {"current user", false, true, ShellFolder(false, "Programs")},
      {"neither", false, false, "C:\\Work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The values are read anew on each pass but written back only if the case keeps them. Deleted
    // values are not restored, so the cases must go from most to fewest values kept; in another
    // order a fallback path would be written as if it were the real folder.
    const std::string common = ShellFolder(true, "Common Programs");
    const std::string user = ShellFolder(false, "Programs");
    SetShellFolderValue(RegRoot::kLocalMachine, "Common Programs", c.keep_common ? &common : nullptr);
    SetShellFolderValue(RegRoot::kCurrentUser, "Programs", c.keep_user ? &user : nullptr);
    // The case name doubles as the group name, so the passes cannot find each other's files. The
    // last case, for example, expects C:\Work\neither\A.lnk.
    TProgramGroupResult result = RunProgramGroupTask(kCreateLinks, c.what, &entry, false);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(Exists(c.folder + "\\" + c.what + "\\A.lnk"));
  }
}

TEST_F(ProgramGroup, ErrorsOfATaskAreReportedAsItsFirstErrorText) {
  // An unknown task number comes back as an error text in the result, not as an exception.
  TProgramGroupResult unknown = RunProgramGroupTask(7, "G", nullptr, false);
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Неизвестное задание по изменению программной группы");

  // A registry that cannot be read leaves no folder to work in.
  platform::Machine::Reset();
  const std::string db = platform::Machine::Current().RegistryFile();
  // The side files with SQLite's suffixes go too, so no earlier registry content survives beside
  // the garbage written next. A missing file is no error for remove.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
  WriteFileBytes(db, std::string(4096, 'x'));
  TProgramGroupResult broken = RunProgramGroupTask(kCreateLinks, "G", nullptr, true);
  EXPECT_FALSE(broken.ok);
  // Searching backwards from position 0 makes this a prefix test; the detail after the line break
  // is left open.
  EXPECT_EQ(broken.error.rfind("Ошибка при определении каталога программной группы \r\n", 0),
            0u)
      << broken.error;
  // A missing folder value falls back to the current directory, but an unreadable registry must
  // not, so no group folder may appear in the work directory.
  EXPECT_FALSE(platform::DirectoryExists(work_ + "\\G"));

  // The uninstallation step meets the same unreadable registry and reports it in a box of its own.
  OnWorker([&] { DeleteProgramGroup(*worker_); });
  ASSERT_EQ(front_->boxes().size(), 1u);
  EXPECT_EQ(front_->boxes()[0].english, "error of change of the registry");
}

// --- uninstallation -------------------------------------------------------------------------

class UninstallGroup : public ProgramGroup {
 protected:
  // The base SetUp must come first, since it creates the machine, wizard_ and worker_ used here.
  void SetUp() override {
    ProgramGroup::SetUp();
    wizard_->UninstallTree = std::make_unique<TSysTree>();
    // Base has a menu link and a desktop link, and its child Report has a menu link. The
    // installation below therefore leaves two shortcuts in the menu folder and one in the desktop
    // folder.
    auto idf = IdfFrom(
        "[SubSystems]\nBase=1\nReport=2\n"
        "[Base]\nParent=0\nShort name=Base\n"
        "MENULINK1=BIN\\base.exe|||База|\n"
        "DESKTOPLINK2=BIN\\base.exe|||База|\n"
        "[Report]\nParent=1\nShort name=Report\nMENULINK1=BIN\\rep.exe|||Report|\n");
    ASSERT_TRUE(wizard_->UninstallTree->LoadTree(idf.get()));
    wizard_->UninstallTree->DeselectAll();
    // The installation made its shortcuts from these links.
    std::vector<std::string> menu, desktop;
    // The second argument picks the kind of link: 0 collects the menu links, 1 the desktop links.
    wizard_->UninstallTree->CollectLinks(menu, 0);
    wizard_->UninstallTree->CollectLinks(desktop, 1);
    // Targets in the definition file are relative, such as BIN\base.exe, so the install path has
    // to be put in front before the shortcuts are made.
    PrefixLinks(menu, wizard_->InstallPath);
    PrefixLinks(desktop, wizard_->InstallPath);
    OnWorker([&] { MakePrgGrpHolder(*worker_, desktop, menu); });
    // Without this check, later tests that expect the shortcut to be gone would pass even if it
    // had never been made.
    ASSERT_TRUE(Exists(MenuFolder() + "\\Report.lnk"));
    // After the plug-in stage the libraries' reports have set Selected on some subsystems;
    // their shortcuts are the installation's all the same.
    wizard_->UninstallTree->AllNodes[0]->Info.Selected = true;
  }
  // DeleteProgramGroup takes the group from this value: when it is empty nothing is deleted,
  // although wizard_->ProgramGroup still holds the name.
  void RecordProgramGroup(const std::string& name) {
    auto registry = platform::OpenMachineRegistry();
    registry->SetValue(registry->CreateKey(RegRoot::kLocalMachine, "Software\\Velmora"),
                      "Program Group", platform::RegValue::Sz(name));
  }
};

// Regression: uninstallation deleted the whole group folder, with the shortcuts of other
// programs that shared a group the user picked from the existing ones.
TEST_F(UninstallGroup, OtherProgramsShortcutsAndTheirFolderStay) {
  // The foreign file is plain text that does not decode as a shortcut, so the removal must also
  // get past such a file without a box.
  const std::string other = MenuFolder() + "\\Other program.lnk";
  ASSERT_TRUE(platform::ReplaceFileAtomically(other, "someone else's"));
  RecordProgramGroup(Group());
  OnWorker([&] { DeleteProgramGroup(*worker_); });

  EXPECT_FALSE(Exists(MenuFolder() + "\\База.lnk"));
  EXPECT_FALSE(Exists(MenuFolder() + "\\Report.lnk"));
  EXPECT_TRUE(Exists(other));
  EXPECT_FALSE(platform::DirectoryExists(DesktopFolder())) << "left empty, so removed";
  EXPECT_TRUE(front_->boxes().empty());
  EXPECT_TRUE(log_->Has(" program group is " + Group()));
}

// Regression: the shortcut of a subsystem added later from a newer medium stayed behind,
// because the definition file the removal reads does not name that subsystem.
TEST_F(UninstallGroup, ShortcutsOfSubsystemsTheRemovalDoesNotKnowGoToo) {
  const std::vector<std::string> added = {"C:\\Velmora\\BIN\\extra.exe|||Extra"};
  // Old.lnk points into C:\VelmoraOld, which begins with the same text as C:\Velmora. Comparing
  // targets by bare prefix, without the directory boundary, would delete it.
  const std::vector<std::string> others = {"C:\\Other\\prog.exe|||Other program",
                                           "C:\\VelmoraOld\\old.exe|||Old"};
  // Extra goes into both folders next to the shortcuts from SetUp. The tree does not list it, so
  // its target under the install path is what marks it as the program's own.
  OnWorker([&] { MakePrgGrpHolder(*worker_, added, added); });
  OnWorker([&] { MakePrgGrpHolder(*worker_, {}, others); });
  RecordProgramGroup(Group());
  OnWorker([&] { DeleteProgramGroup(*worker_); });

  EXPECT_FALSE(Exists(MenuFolder() + "\\Extra.lnk"));
  EXPECT_FALSE(platform::DirectoryExists(DesktopFolder())) << "nothing else was left in it";
  EXPECT_TRUE(Exists(MenuFolder() + "\\Other program.lnk"));
  EXPECT_TRUE(Exists(MenuFolder() + "\\Old.lnk")) << "another directory with the same beginning";
  EXPECT_TRUE(front_->boxes().empty());
}

// With an empty group name the folder path would shrink to the shared Common Programs folder
// itself, so the removal must not act on it.
TEST_F(UninstallGroup, AnEmptyProgramGroupValueDeletesNothing) {
  RecordProgramGroup("");
  OnWorker([&] { DeleteProgramGroup(*worker_); });
  EXPECT_TRUE(Exists(MenuFolder() + "\\Report.lnk"));
  EXPECT_TRUE(Exists(DesktopFolder() + "\\База.lnk"));
  EXPECT_TRUE(log_->Has(" program group is "));
}

}  // namespace
}  // namespace vlm::testing
