// The worker's four kinds of run over real archives, files and registry: installation,
// unregistered installation, the 9x restart, add/delete, uninstallation, and the failures
// and cancellations that end them early.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/emulated/environment_block.h"
#include "platform/emulated/machine.h"
#include "platform/registry/registry.h"
#include "setup/engine/search_path_changes.h"
#include "setup/startup/text.h"
#include "tests/engine/standard_medium.h"

namespace vlm::testing {
namespace {

using platform::RegRoot;

// Takes the vector by value, so sorting leaves the caller's list as it was. The tests use it where
// the order of the names in uninst.inf is no part of what they check; the expected list must then
// be written in sorted order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Reads the path from the machine's registry, not from the process environment, so a test can tell
// a lasting change from one that ends with the process. A missing key and a missing value both
// give "", so a before and after comparison cannot tell those two apart.
std::string SystemPath() {
  auto registry = platform::OpenMachineRegistry();
  auto key = registry->OpenKey(RegRoot::kLocalMachine, kEnvironmentKey);
  if (!key) return "";
  auto value = registry->QueryValue(*key, "Path");
  return value ? value->text : "";
}

// The numbers in the plans below are subsystem ids on the standard medium: 1 Base, 2 Report, 3
// Viewer, 4 Charts, 5 Tools. Report and Viewer share shared.zip, which makes its use count the
// interesting one.
class SequencesTest : public StandardMediumTest {};

TEST_F(SequencesTest, FullInstallationLeavesFilesRecordsPathAndShortcuts) {
  // These must be on the medium before the run: the copies in EXE and C:\WINDOWS, the uninstall
  // entry and the imported key checked further down all come from them.
  WriteFileBytes(medium_host_ + "/setup.exe", "setup program");
  WriteFileBytes(medium_host_ + "/setup.idf", "definition");
  WriteFileBytes(medium_host_ + "/vlmuinst.exe", "uninstaller");
  WriteFileBytes(medium_host_ + "/OID_ZUP_3.reg",
                 "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Imported]\r\n\"Script\"=\"yes\"\r\n");
  // Both baselines are taken before the run because the path and broadcast checks below compare
  // against them, not against fixed values.
  const std::string path_before = SystemPath();
  const int broadcasts_before = platform::EnvironmentBroadcastCount();

  PlanInstall({1, 2, 3, 4, 5});
  RunWorker();

  EXPECT_TRUE(wizard_->Completed);
  // The streamed text is evaluated only when the expectation fails, that is when there is at least
  // one box, so front() is never called on an empty list.
  EXPECT_TRUE(front_->boxes().empty()) << front_->boxes().front().english;
  for (const char* sub : {"SYSTEM", "USER", "DATA", "EXE", "SOURCE", "SUBSYS"}) {
    EXPECT_TRUE(platform::DirectoryExists(std::string("C:\\Velmora\\") + sub)) << sub;
  }
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\base.exe"), "base program");
  EXPECT_EQ(Read("C:\\Velmora\\SYSTEM\\shared.dll"), "shared library");
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\tools.exe"), "tools");

  // uninst.inf: one section per archive, shared.zip used twice, files as installed.
  EXPECT_EQ(UsesCount("base.zip"), 1);
  EXPECT_EQ(UsesCount("shared.zip"), 2);
  EXPECT_EQ(UsesCount("tools.zip"), 1);
  EXPECT_EQ(Sorted(ListedFiles("base.zip")),
            (std::vector<std::string>{"C:\\Velmora\\EXE\\base.exe", "C:\\Velmora\\SYSTEM\\base.dll"}));
  EXPECT_EQ(Sorted(ListedFiles("shared.zip")),
            (std::vector<std::string>{"C:\\Velmora\\DATA\\common.dat", "C:\\Velmora\\SYSTEM\\shared.dll"}));

  // Registry records.
  EXPECT_EQ(RegString(RegRoot::kLocalMachine, "Software\\Velmora", "Path"), "C:\\Velmora");
  EXPECT_EQ(RegString(RegRoot::kLocalMachine, "Software\\Velmora", "Program Group"), "Velmora");
  // DestDir holds the medium the installation was made from; the installation directory itself is
  // under Path.
  EXPECT_EQ(RegString(RegRoot::kLocalMachine, "Software\\Velmora", "DestDir"), medium_);
  for (const char* name : {"Base", "Report", "Viewer", "Charts", "Tools"}) {
    EXPECT_EQ(Installed(name), "Installed") << name;
  }
  const std::string entry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora test";
  EXPECT_EQ(RegString(RegRoot::kLocalMachine, entry, "DisplayName"), "Velmora test");
  EXPECT_EQ(RegString(RegRoot::kLocalMachine, entry, "UnInstallString"),
            "C:\\WINDOWS\\vlmuinst.exe C:\\Velmora\\uninst.idf");
  EXPECT_EQ(RegString(RegRoot::kLocalMachine, "Software\\Imported", "Script"), "yes")
      << "the medium's registry script is imported with reg";

  // uninst.idf and the copies.
  auto uninst_idf = LoadIdf("C:\\Velmora\\uninst.idf");
  ASSERT_TRUE(uninst_idf);
  EXPECT_EQ(uninst_idf->FindSection("Uninstall")->FindParam("FileName")->Value,
            "C:\\Velmora\\EXE\\Setup.exe");
  // A null result means the parameter is absent: the definition names the program to start but
  // gives it no parameter string.
  EXPECT_EQ(uninst_idf->FindSection("Uninstall")->FindParam("ParamStr"), nullptr);
  EXPECT_NE(uninst_idf->FindSection("Directories")->FindParam("C:\\Velmora"), nullptr);
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\setup.exe"), "setup program");
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\setup.idf"), "definition");
  EXPECT_EQ(Read("C:\\WINDOWS\\vlmuinst.exe"), "uninstaller");

  // Search path: both directories in front, the machine told twice.
  EXPECT_EQ(SystemPath(), "C:\\Velmora\\USER;C:\\Velmora\\SYSTEM;" + path_before);
  // A registered installation leaves the process with the same path as the registry. The
  // unregistered one below changes the process alone.
  EXPECT_EQ(platform::GetEnvironmentVariable("Path"), SystemPath());
  EXPECT_EQ(platform::EnvironmentBroadcastCount(), broadcasts_before + 2);

  // The shortcuts of everything installed, targets made absolute, desktop and menu apart.
  EXPECT_EQ(steps_.calls, (std::vector<std::string>{"SearchFiles", "MakePrgGrpHolder"}));
  EXPECT_EQ(steps_.made_menu, (std::vector<std::string>{"C:\\Velmora\\EXE\\base.exe|||Base|The base program",
                                                        "C:\\Velmora\\EXE\\viewer.exe|||Viewer"}));
  EXPECT_EQ(steps_.made_desktop, (std::vector<std::string>{"C:\\Velmora\\EXE\\base.exe|||Base"}));

  // One plug-in stage; its questions on the window thread with the progress window hidden.
  EXPECT_EQ(script_.stages, (std::vector<std::string>{"1:1,2,3,4,5"}));
  EXPECT_FALSE(script_.asked_off_window_thread);
  EXPECT_EQ(script_.progress_answer, 1);
  // The inner hide and show enclose the libraries' question; the outer calls are the window's own
  // life from creation to release. A missing second show would leave the rest of the run without a
  // visible progress window.
  EXPECT_EQ(front_->progressCalls(),
            (std::vector<std::string>{"create", "show", "hide", "show", "hide", "free"}));
  EXPECT_EQ(front_->offThreadCalls(), 0);
  // This checks that the lines are present, not their order, so a change in the sequence of steps
  // has to be caught by the other expectations.
  for (const char* line : {" execute of install thread", " IN procedure EXTERNALPERFORM",
                           " init progress", " OS platform is Windows NT",
                           " file C:\\Velmora\\EXE\\base.exe was unzipped successful",
                           " OUT function REGISTERCOMPONENTPATH", " OUT procedure INSTALLCONTINUE",
                           " done progress", " terminate of install thread"}) {
    EXPECT_TRUE(log_->Has(line)) << line;
  }
}

TEST_F(SequencesTest, UnregisteredInstallationChangesOnlyTheProcessPath) {
  // With this flag off the run still extracts and counts archives in uninst.inf, but writes
  // neither registry records nor uninst.idf. It stays off for the uninstallation at the end of the
  // test, which is why that one has nothing to do.
  vlm::Run().InstallTypeSet = false;
  const std::string path_before = SystemPath();
  const std::string process_before = platform::GetEnvironmentVariable("Path");
  PlanInstall({1, 5});
  RunWorker();

  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\tools.exe"), "tools");
  EXPECT_EQ(UsesCount("base.zip"), 1);
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora test"));
  EXPECT_FALSE(Exists("C:\\Velmora\\uninst.idf"));
  EXPECT_EQ(SystemPath(), path_before);
  // The process path differs in form from the registered case: EXE is included, and the
  // directories end in a backslash. The two expected strings cannot be exchanged.
  EXPECT_EQ(platform::GetEnvironmentVariable("Path"),
            "C:\\Velmora\\EXE\\;C:\\Velmora\\SYSTEM\\;C:\\Velmora\\USER\\;" + process_before);
  EXPECT_EQ(script_.stages.size(), 1u);

  // Its uninstallation succeeds at once and removes nothing.
  PlanUninstall({1, 5});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\tools.exe"), "tools");
  EXPECT_FALSE(log_->Has(" IN procedure UNINSTALL"));
  EXPECT_TRUE(script_.stages.empty());
}

TEST_F(SequencesTest, Windows9xStopsAtTheRestartRequest) {
  // The machine is switched first and the medium built afterwards, so that the archives lie on the
  // machine the run will use.
  UseMachine(platform::PlatformFamily::k9x);
  MakeStandardMedium();
  const std::string autoexec_before = Read("c:\\autoexec.bat");
  // Without this check an autoexec.bat that was missing or empty would let the backup comparison
  // below pass while proving nothing.
  ASSERT_FALSE(autoexec_before.empty());

  PlanInstall({1, 2});
  RunWorker();

  // The lines work in order at start-up: the first gives SYSTEM;old path, the second puts USER
  // before that, so the result is USER;SYSTEM;old path, the same order the registry path gets on
  // Windows NT.
  EXPECT_EQ(Read("c:\\autoexec.bat"),
            autoexec_before + "SET PATH=C:\\Velmora\\SYSTEM;%PATH%\r\nSET PATH=C:\\Velmora\\USER;%PATH%\r\n");
  EXPECT_EQ(Read("c:\\autoexec.vlm"), autoexec_before);
  EXPECT_EQ(steps_.calls, (std::vector<std::string>{"SearchFiles", "MakeSaveInt", "AnnounceReboot"}));
  EXPECT_TRUE(vlm::Run().NeedReboot);
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_TRUE(script_.stages.empty()) << "the libraries run after the restart";
  // The installation path is already recorded before the restart, while the subsystem records wait
  // for the continuation run, since the libraries have not yet had their turn.
  EXPECT_EQ(RegString(RegRoot::kLocalMachine, "Software\\Velmora", "Path"), "C:\\Velmora");
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems"));
  EXPECT_TRUE(log_->Has(" OS platform is Windows 9x"));
  EXPECT_TRUE(log_->Has(" reboot windows"));

  // The continuation run after the restart completes it.
  vlm::Run().ContinueMode = true;
  vlm::Run().NeedReboot = false;
  RunWorker();
  EXPECT_EQ(steps_.calls, (std::vector<std::string>{"ReadSavedInformation", "MakePrgGrpHolder"}));
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(Installed("Report"), "Installed");
}

TEST_F(SequencesTest, SharedArchiveCountsDropPerRemovedSubsystem) {
  Install({1, 2, 3});
  ASSERT_EQ(UsesCount("shared.zip"), 2);

  // Dropping Viewer lowers shared.zip from 2 to 1, so its files stay. Dropping Report next takes
  // it to 0: the files and the section go, and UsesCount gives -1 for a section that is not there.
  PlanChange({1, 2, 3}, {1, 2});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(UsesCount("shared.zip"), 1);
  EXPECT_TRUE(Exists("C:\\Velmora\\SYSTEM\\shared.dll"));
  EXPECT_FALSE(Exists("C:\\Velmora\\USER\\viewer.txt"));
  EXPECT_TRUE(Exists("C:\\Velmora\\USER\\report.txt"));
  EXPECT_EQ(Installed("Viewer"), std::nullopt);
  EXPECT_EQ(Installed("Report"), "Installed");
  EXPECT_EQ(steps_.calls, (std::vector<std::string>{"DelPrgGrpHolder"}));
  EXPECT_EQ(steps_.deleted_menu, (std::vector<std::string>{"C:\\Velmora\\EXE\\viewer.exe|||Viewer"}));

  PlanChange({1, 2}, {1});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(UsesCount("shared.zip"), -1) << "the section goes with its last user";
  EXPECT_FALSE(Exists("C:\\Velmora\\SYSTEM\\shared.dll"));
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\common.dat"));
  EXPECT_FALSE(Exists("C:\\Velmora\\USER\\report.txt"));
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\base.exe"));
  EXPECT_EQ(UsesCount("base.zip"), 1);
}

TEST_F(SequencesTest, AddingAnArchiveAlreadyInstalledOnlyCountsIt) {
  Install({1, 2});
  const std::string marker = "C:\\Velmora\\SYSTEM\\shared.dll";
  ASSERT_TRUE(platform::DeleteFile(marker));  // shows whether the archive is unpacked again

  PlanChange({1, 2}, {1, 2, 3});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(UsesCount("shared.zip"), 2);
  EXPECT_FALSE(Exists(marker));
  EXPECT_TRUE(Exists("C:\\Velmora\\USER\\viewer.txt"));
  EXPECT_EQ(Installed("Viewer"), "Installed");
  // Adding to an installation looks for files with FindReqFiles, where a first installation uses
  // SearchFiles. Base's shortcuts are left alone, so the menu list below names Viewer's and no
  // other.
  EXPECT_EQ(steps_.calls, (std::vector<std::string>{"FindReqFiles", "MakePrgGrpHolder"}));
  EXPECT_EQ(steps_.made_menu, (std::vector<std::string>{"C:\\Velmora\\EXE\\viewer.exe|||Viewer"}));
}

TEST_F(SequencesTest, UninstallationRemovesDirectoryRecordsAndPath) {
  // The uninstall entry is written only with the programs it starts.
  WriteFileBytes(medium_host_ + "/setup.exe", "setup program");
  WriteFileBytes(medium_host_ + "/vlmuinst.exe", "uninstaller");
  // Taken before the installation, so the equality below shows that both directories and their
  // semicolons were taken out again and nothing else in the path changed.
  const std::string path_before = SystemPath();
  Install({1, 2, 3, 4, 5});
  PlanUninstall({1, 2, 3, 4, 5});
  RunWorker();

  EXPECT_TRUE(wizard_->Completed);
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
  EXPECT_EQ(SystemPath(), path_before);
  EXPECT_EQ(RegString(RegRoot::kCurrentUser, "SOFTWARE\\VLMUNINSTALL", "SystemName"), "Velmora test");
  // Removed from the medium, not by the uninstaller: setup removes the entry itself.
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora test"));
  EXPECT_EQ(steps_.calls, (std::vector<std::string>{"DeleteProgramGroup"}));
  EXPECT_EQ(script_.stages.back(), "2:1,2,3,4,5");
  EXPECT_TRUE(log_->Has(" registry cleared successful"));
}

TEST_F(SequencesTest, FailingLibraryRollsAPlainInstallationBack) {
  script_.perform = 0;  // the install stage fails; the removal that follows works
  PlanInstall({1, 2, 5});
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  // The first stage is the failed installation, the second the removal that undoes it. Only after
  // that can the directory and the registry key be gone, and the shortcut step must not be
  // reached.
  EXPECT_EQ(script_.stages.size(), 2u) << "the completed subsystems are handed back for removal";
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
  EXPECT_FALSE(steps_.Called("MakePrgGrpHolder"));
}

TEST_F(SequencesTest, DependantOfAnIncompleteSubsystemIsOfferedAndRemovedAlone) {
  // Tools is left incomplete by its library; Charts needs Tools, the user gives it up.
  // Charts hangs under Base, which must stay installed.
  script_.fail = {5};
  front_->Answer("Subsystem Charts", platform::kIdYes);
  PlanInstall({1, 2, 3, 4, 5});
  RunWorker();

  const auto boxes = front_->englishTexts();
  // An ASSERT, because the next lines index the first box and must not run on an empty list.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Subsystem Charts\r\n will not be possible to work.\r\nTo remove subsystem?");
  EXPECT_EQ(front_->boxes()[0].flags,
            platform::kMbTaskModal | platform::kMbIconQuestion | platform::kMbYesNo);
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\tools.exe"));
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\charts.dat"));
  // Only Charts goes through a removal stage. Tools never completed, so its library is not called
  // again, yet its files and its uninst.inf section go all the same, as the -1 below shows.
  EXPECT_EQ(script_.stages, (std::vector<std::string>{"1:1,2,3,4,5", "2:4"}));
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\base.exe"));
  EXPECT_EQ(UsesCount("base.zip"), 1);
  EXPECT_EQ(UsesCount("tools.zip"), -1);
  EXPECT_EQ(UsesCount("charts.zip"), -1);
  EXPECT_EQ(Installed("Base"), "Installed");
  EXPECT_EQ(Installed("Tools"), std::nullopt);
}

TEST_F(SequencesTest, ArchiveThatCannotBeOpenedStopsTheInstallation) {
  // Base's archive is good and listed ahead of the missing one, so the test also covers a step
  // that fails part of the way: even the archive that opens gets no record.
  LoadCatalogue("[SubSystems]\nBase=1\nLost=2\n[Base]\nArchive=base.zip\nShort name=Base\n"
                "[Lost]\nArchive=missing.zip\nShort name=Lost\n");
  PlanInstall({1, 2});
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_EQ(front_->englishTexts(), (std::vector<std::string>{"the open error of archive missing.zip"}));
  EXPECT_EQ(front_->boxes()[0].flags, platform::kMbTaskModal | platform::kMbIconError);
  EXPECT_FALSE(Exists("C:\\Velmora\\uninst.inf")) << "nothing is recorded for a failed step";
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
  EXPECT_TRUE(script_.stages.empty());
}

TEST_F(SequencesTest, DamagedMembersAreReportedDeletedAndSkipped) {
  // Stored members keep their data as plain bytes, so the search below can find it in the archive;
  // compressed data would not contain these runs. Good and damaged members alternate to show that
  // extraction goes on after a failure.
  MakeZip("damaged.zip", {{"DATA/a.txt", "good one"},
                          {"DATA/b.txt", "BBBBBBBBBBBBBBBB"},
                          {"DATA/c.txt", "good two"},
                          {"DATA/d.txt", "DDDDDDDDDDDDDDDD"}},
          /*stored=*/true);
  std::string bytes = ReadFileBytes(medium_host_ + "/damaged.zip");
  for (const char* data : {"BBBBBBBBBBBBBBBB", "DDDDDDDDDDDDDDDD"}) {
    const size_t at = bytes.find(data);
    ASSERT_NE(at, std::string::npos);
    // Changing one byte, BBBB to BBBx, keeps every length and header valid, so the archive still
    // opens and the member fails on its CRC-32 alone.
    bytes[at + 3] = 'x';
  }
  WriteFileBytes(medium_host_ + "/damaged.zip", bytes);
  LoadCatalogue("[SubSystems]\nBase=1\n[Base]\nArchive=damaged.zip\nShort name=Base\n");
  PlanInstall({1});
  RunWorker();

  EXPECT_EQ(front_->englishTexts(), (std::vector<std::string>{"Invalid archive", "Invalid archive"}));
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\b.txt"));
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\d.txt"));
  EXPECT_EQ(Read("C:\\Velmora\\DATA\\a.txt"), "good one");
  EXPECT_EQ(Read("C:\\Velmora\\DATA\\c.txt"), "good two");
  EXPECT_TRUE(wizard_->Completed) << "a damaged member does not stop the installation";
}

TEST_F(SequencesTest, ExistingInstallationDirectoryIsReplaced) {
  machine_->WriteFile("C:\\Velmora\\old.txt", "old");
  machine_->WriteFile("C:\\Velmora\\SYSTEM\\stale.dll", "stale");
  machine_->WriteFile("C:\\Velmora\\Other\\deep\\x.txt", "x");
  // Windows refuses to delete a file that has the read-only attribute, so replacing the directory
  // has to cope with it. The nested folder above makes the deletion go down more than one level.
  ASSERT_TRUE(platform::SetFileAttributes("C:\\Velmora\\old.txt", platform::kAttrReadOnly));
  Install({5});
  EXPECT_FALSE(Exists("C:\\Velmora\\old.txt"));
  EXPECT_FALSE(Exists("C:\\Velmora\\SYSTEM\\stale.dll"));
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora\\Other"));
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\tools.exe"), "tools");
  EXPECT_TRUE(log_->Has(" directory C:\\Velmora was deleted"));
}

TEST_F(SequencesTest, FailingMakeDirStructStopsBeforeAnyArchive) {
  machine_->WriteFile("C:\\Blocked", "a file where a directory should go");
  const std::string read_only = medium_ + "\\Target";
  for (const std::string& path : {std::string("C:\\Blocked\\Velmora"), read_only}) {
    SCOPED_TRACE(path);
    // A new front end for each path keeps the messages apart; with a shared one the second pass
    // would also see the first pass's box and the exact comparison would fail.
    front_ = std::make_shared<ScriptedFrontEnd>();
    SetFrontEnd(front_);
    wizard_->InstallPath = path;
    PlanInstall({5});
    RunWorker();
    EXPECT_FALSE(wizard_->Completed);
    EXPECT_EQ(front_->englishTexts(),
              (std::vector<std::string>{"error of creation of the directory " + path}));
    EXPECT_FALSE(platform::DirectoryExists(path));
    EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
    EXPECT_EQ(steps_.calls, (std::vector<std::string>{"SearchFiles"}));
  }
}

TEST_F(SequencesTest, AbortAtTheSameNamedFileReportTouchesNothing) {
  // The search is the first step of an installation, so a false result must end the run before the
  // directory is even created.
  steps_.search_result = false;
  PlanInstall({1, 5});
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
  EXPECT_FALSE(log_->Has(" OUT procedure INSTALL"));
}

TEST_F(SequencesTest, EmptyInstallationNeverCountsAsComplete) {
  // With nothing planned no step can fail, so the absence of errors is not enough for Completed:
  // the directories are made, and the run still ends incomplete.
  PlanInstall({});
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_TRUE(platform::DirectoryExists("C:\\Velmora\\EXE")) << "the steps still run";
}

}  // namespace
}  // namespace vlm::testing
