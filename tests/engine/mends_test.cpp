// Faults of the bookkeeping, the add/delete flow and cancellation that the literal steps
// have; each test is built from the trigger that exposes the fault.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/archive_list.h"
#include "setup/engine/directory_structure.h"
#include "setup/engine/registry_records.h"
#include "setup/startup/text.h"
#include "tests/engine/standard_medium.h"

namespace vlm::testing {
namespace {

using platform::RegRoot;

class MendsTest : public StandardMediumTest {};

// Removal deleted a file listed under two archives as soon as either archive's count
// reached 0, though a subsystem still installed needed it.
TEST_F(MendsTest, RemovalKeepsFilesAnotherInstalledArchiveStillLists) {
  MakeZip("one.zip", {{"SYSTEM/common.dll", "common"}, {"DATA/one.dat", "one"}});
  MakeZip("two.zip", {{"SYSTEM/common.dll", "common"}, {"DATA/two.dat", "two"}});
  LoadCatalogue("[SubSystems]\nOne=1\nTwo=2\n[One]\nArchive=one.zip\nShort name=One\n"
                "[Two]\nArchive=two.zip\nShort name=Two\n");
  Install({1, 2});
  ASSERT_EQ(ListedFiles("two.zip").front(), ListedFiles("one.zip").front());

  PlanChange({1, 2}, {1});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_TRUE(Exists("C:\\Velmora\\SYSTEM\\common.dll")) << "One still needs it";
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\two.dat"));
  EXPECT_EQ(UsesCount("two.zip"), -1);

  PlanChange({1}, {});
  RunWorker();
  EXPECT_FALSE(Exists("C:\\Velmora\\SYSTEM\\common.dll")) << "its last user is gone";
}

// Add/delete removing Viewer below Base while adding Charts: the uninstall tree's Base
// (common to both trees) was cleared and removed with its files, and the removal ran twice,
// lowering shared.zip's count twice although Report still uses it.
TEST_F(MendsTest, AddAndRemoveInOneRunRemovesOnlyWhatWasUnticked) {
  Install({1, 2, 3});
  PlanChange({1, 2, 3}, {1, 2, 4});
  RunWorker();

  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(script_.stages, (std::vector<std::string>{"1:4", "2:3"})) << "Viewer removed, once";
  EXPECT_EQ(UsesCount("base.zip"), 1);
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\base.exe"));
  EXPECT_EQ(Installed("Base"), "Installed");
  EXPECT_EQ(UsesCount("shared.zip"), 1);
  EXPECT_TRUE(Exists("C:\\Velmora\\SYSTEM\\shared.dll")) << "Report still uses it";
  EXPECT_FALSE(Exists("C:\\Velmora\\USER\\viewer.txt"));
  EXPECT_TRUE(Exists("C:\\Velmora\\DATA\\charts.dat"));
  EXPECT_EQ(Installed("Charts"), "Installed");
  EXPECT_EQ(Installed("Viewer"), std::nullopt);
  EXPECT_EQ(log_->Count(" deleting not set components"), 1);
}

// An uninst.inf that exists but cannot be read was taken for an empty one and saved over.
TEST_F(MendsTest, UnreadableBookkeepingFileStopsExtractionAndStaysAsItWas) {
  Install({1, 2});
  const std::string damaged = "this is no definition file\r\n";
  machine_->WriteFile("C:\\Velmora\\uninst.inf", damaged);
  PlanChange({1, 2}, {1, 2, 4});
  RunWorker();

  EXPECT_FALSE(wizard_->Completed);
  EXPECT_EQ(front_->englishTexts(), (std::vector<std::string>{"error of reading uninst.inf"}));
  EXPECT_EQ(Read("C:\\Velmora\\uninst.inf"), damaged);
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\charts.dat"));
  EXPECT_TRUE(script_.stages.empty()) << "no library is called after the failed step";
}

// A bookkeeping file that cannot be saved was reported as a success.
TEST_F(MendsTest, BookkeepingFileThatCannotBeSavedFailsItsStep) {
  Install({1, 2, 3});
  ASSERT_TRUE(platform::SetFileAttributes("C:\\Velmora\\uninst.inf", platform::kAttrReadOnly));
  const std::string before = Read("C:\\Velmora\\uninst.inf");

  PlanChange({1, 2, 3}, {1, 2, 3, 4});  // adding: ExtractComponentsFiles saves
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_EQ(front_->englishTexts(),
            (std::vector<std::string>{"error of writing C:\\Velmora\\uninst.inf"}));

  front_ = std::make_shared<ScriptedFrontEnd>();
  SetFrontEnd(front_);
  PlanChange({1, 2, 3}, {1, 2});  // removing: DelCompFiles saves
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_EQ(front_->englishTexts(),
            (std::vector<std::string>{"error of writing C:\\Velmora\\uninst.inf"}));
  EXPECT_EQ(Read("C:\\Velmora\\uninst.inf"), before);
  // The log said the removal succeeded while the run ended incomplete.
  EXPECT_FALSE(log_->Has(" deleting not set components successful"));
  EXPECT_TRUE(log_->Has(" deleting not set components failed"));

  // uninst.idf likewise.
  machine_->WriteFile("C:\\Velmora\\uninst.idf", "old");
  ASSERT_TRUE(platform::SetFileAttributes("C:\\Velmora\\uninst.idf", platform::kAttrReadOnly));
  EXPECT_FALSE(WriteUninstallDefinition(*wizard_));
  EXPECT_EQ(front_->englishTexts().back(), "error of writing C:\\Velmora\\uninst.idf");
}

// A cancel confirmed just before the libraries' stage ended in "completed".
TEST_F(MendsTest, CancelledRunsNeverCountAsCompleted) {
  // The continuation run: cancelled while the saved information is read.
  PlanInstall({5});
  vlm::Run().ContinueMode = true;
  steps_.hooks["ReadSavedInformation"] = [](TProgressThread& w) { w.Terminate(); };
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_TRUE(script_.stages.empty());
  vlm::Run().ContinueMode = false;
  steps_.hooks.clear();

  // An uninstallation cancelled in its last step leaves no "uninstalled" mark.
  Install({5});
  PlanUninstall({5});
  steps_.hooks["DeleteProgramGroup"] = [](TProgressThread& w) { w.Terminate(); };
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_FALSE(KeyExists(RegRoot::kCurrentUser, "SOFTWARE\\VLMUNINSTALL"));
}

// The uninstallation reported success when its registry key could not be deleted.
TEST_F(MendsTest, UninstallationFailsWhenTheRegistryKeyStays) {
  Install({5});
  PlanUninstall({5});
  // Another process holds the registry's write lock while the key is to be deleted.
  std::unique_ptr<platform::Registry> other;
  std::unique_ptr<platform::Registry::Transaction> lock;
  steps_.hooks["DeleteProgramGroup"] = [&](TProgressThread&) {
    other = platform::OpenMachineRegistry();
    lock = std::make_unique<platform::Registry::Transaction>(*other);
  };
  RunWorker();
  lock.reset();
  other.reset();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_EQ(front_->englishTexts(),
            (std::vector<std::string>{"error of deleting of the data from registry"}));
  EXPECT_TRUE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
  EXPECT_FALSE(KeyExists(RegRoot::kCurrentUser, "SOFTWARE\\VLMUNINSTALL"));
}

// Directory members written without the directory attribute were recorded as files.
TEST_F(MendsTest, DirectoryMembersWithoutAttributesAreNotRecorded) {
  MakeZipWithPython("dirs.zip",
                    "i = zipfile.ZipInfo('lib/')\ni.external_attr = 0\nz.writestr(i, '')\n"
                    "z.writestr('lib/one.txt', 'one')\n");
  LoadCatalogue("[SubSystems]\nOne=1\n[One]\nArchive=dirs.zip\nShort name=One\n");
  Install({1});
  EXPECT_EQ(ListedFiles("dirs.zip"), (std::vector<std::string>{"C:\\Velmora\\lib\\one.txt"}));

  PlanChange({1}, {});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_TRUE(front_->boxes().empty());
  EXPECT_FALSE(Exists("C:\\Velmora\\lib\\one.txt"));
}

// uninst.inf recorded the raw member names, not the names extraction wrote; and removal
// deleted whatever the file named, inside the installation directory or not.
TEST_F(MendsTest, RecordedNamesAreTheExtractedOnesAndRemovalStaysInside) {
  MakeZipWithPython("slip.zip",
                    "z.writestr('../../evil.txt', 'evil')\nz.writestr('a/../../b/deep.txt', 'deep')\n");
  LoadCatalogue("[SubSystems]\nOne=1\n[One]\nArchive=slip.zip\nShort name=One\n");
  Install({1});
  EXPECT_TRUE(Exists("C:\\Velmora\\evil.txt"));
  EXPECT_FALSE(Exists("C:\\evil.txt"));
  std::vector<std::string> listed = ListedFiles("slip.zip");
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"C:\\Velmora\\a\\b\\deep.txt", "C:\\Velmora\\evil.txt"}));
  for (const std::string& name : listed) EXPECT_TRUE(Exists(name)) << name;

  // Someone adds names outside the installation to the section.
  machine_->WriteFile("C:\\WINDOWS\\keep.txt", "keep");
  machine_->WriteFile("C:\\keep2.txt", "keep");
  auto usage = LoadIdf("C:\\Velmora\\uninst.inf");
  ASSERT_TRUE(usage);
  TIDFSection* section = usage->FindSection("slip.zip");
  section->AddParam("C:\\WINDOWS\\keep.txt");
  section->AddParam("C:\\Velmora\\..\\keep2.txt");
  section->AddParam("c:\\velmora\\EVIL.TXT");
  ASSERT_TRUE(usage->SaveToFile("C:\\Velmora\\uninst.inf"));

  PlanChange({1}, {});
  RunWorker();
  EXPECT_TRUE(Exists("C:\\WINDOWS\\keep.txt"));
  EXPECT_TRUE(Exists("C:\\keep2.txt"));
  EXPECT_FALSE(Exists("C:\\Velmora\\evil.txt"));
  EXPECT_FALSE(Exists("C:\\Velmora\\a\\b\\deep.txt"));
}

// An empty system name made the uninstall entry's key the uninstall list's own key, so
// "DisplayName" and "UnInstallString" were written among every program's entries.
TEST_F(MendsTest, NoUninstallEntryWithoutASystemName) {
  const std::string list = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  vlm::Run().SystemName = "  ";
  Install({1});
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(RegString(RegRoot::kLocalMachine, list, "DisplayName"), std::nullopt);
  EXPECT_EQ(RegString(RegRoot::kLocalMachine, list, "UnInstallString"), std::nullopt);
  EXPECT_TRUE(log_->Has(" no system name: uninstall entry not written"));
  EXPECT_TRUE(Exists("C:\\Velmora\\uninst.idf")) << "the rest of the registration stays";
}

// A subsystem its library left incomplete, and a dependant the user then gave up, were
// removed after the stage but still got their shortcuts (to deleted programs), and the
// dependant was registered as installed.
TEST_F(MendsTest, SubsystemsGivenUpAfterTheStageGetNoShortcutsAndNoRegistration) {
  MakeZip("base.zip", {{"EXE/base.exe", "base"}});
  MakeZip("tools.zip", {{"EXE/tools.exe", "tools"}});
  MakeZip("charts.zip", {{"EXE/charts.exe", "charts"}});
  LoadCatalogue("[SubSystems]\nBase=1\nTools=2\nCharts=3\n"
                "[Base]\nArchive=base.zip\nShort name=Base\nMenuLink1=EXE\\base.exe|||Base\n"
                "DesktopLink1=EXE\\base.exe|||Base\n"
                "[Tools]\nArchive=tools.zip\nShort name=Tools\nMenuLink1=EXE\\tools.exe|||Tools\n"
                "DesktopLink1=EXE\\tools.exe|||Tools\n"
                "[Charts]\nParent=1\nDepend=2\nArchive=charts.zip\nShort name=Charts\n"
                "MenuLink1=EXE\\charts.exe|||Charts\n");
  script_.fail = {2};
  front_->Answer("Subsystem Charts", platform::kIdYes);
  PlanInstall({1, 2, 3});
  RunWorker();

  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\tools.exe"));
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\charts.exe"));
  EXPECT_EQ(steps_.made_menu, (std::vector<std::string>{"C:\\Velmora\\EXE\\base.exe|||Base"}));
  EXPECT_EQ(steps_.made_desktop, (std::vector<std::string>{"C:\\Velmora\\EXE\\base.exe|||Base"}));
  EXPECT_EQ(Installed("Base"), "Installed");
  EXPECT_EQ(Installed("Tools"), std::nullopt);
  EXPECT_EQ(Installed("Charts"), std::nullopt);
}

// Member names flagged as UTF-8 (bit 11) were taken as OEM text and garbled; a name that
// code page 1251 cannot hold was then left out of the usage file, and its file out of every
// removal. Every name is recorded now, the usage file being UTF-8 where 1251 cannot hold it.
TEST_F(MendsTest, Utf8FlaggedNamesKeepTheirLetters) {
  MakeZipWithPython("names.zip",
                    "z.writestr('DATA/\u041f\u0440\u0438\u0432\u0435\u0442.txt', 'ru')\n"
                    "z.writestr('DATA/\u03c4\u03b5.txt', 'el')");
  LoadCatalogue("[SubSystems]\nNames=1\n[Names]\nArchive=names.zip\nShort name=Names\n");
  PlanInstall({1});
  RunWorker();

  const std::string russian = "C:\\Velmora\\DATA\\Привет.txt";
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(Read(russian), "ru");
  const std::string greek = "C:\\Velmora\\DATA\\τε.txt";
  EXPECT_EQ(ListedFiles("names.zip"), (std::vector<std::string>{russian, greek}));
  EXPECT_EQ(ReadFileBytes(machine_->Host("C:\\Velmora\\DATA") + "/\xcf\x84\xce\xb5.txt"), "el");
  EXPECT_EQ(Read("C:\\Velmora\\uninst.inf").substr(0, 3), "\xEF\xBB\xBF");
}

// A temp.inf that could not be saved was followed by the restart all the same, into a
// continuation with nothing to continue from, and the run looked like it would go on.
TEST_F(MendsTest, NoRestartWhenTheSavedStateCannotBeWritten) {
  UseMachine(platform::PlatformFamily::k9x);
  MakeStandardMedium();
  steps_.save_int_result = false;
  PlanInstall({1, 2});
  RunWorker();
  EXPECT_EQ(steps_.calls, (std::vector<std::string>{"SearchFiles", "MakeSaveInt"}));
  EXPECT_FALSE(vlm::Run().NeedReboot);
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_FALSE(log_->Has(" reboot windows"));
}

}  // namespace
}  // namespace vlm::testing
