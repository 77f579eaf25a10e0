// What an uninstallation removes and what it keeps: the files the installation brought go,
// the user's own stay with their folders; a file that stays after its deletion is reported
// once and the removal goes on, ending incomplete; the uninstall entry goes with the last
// files on every road but the installation's own copy (the uninstaller removes it then).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/directories.h"
#include "platform/emulated/host_calls.h"
#include "setup/catalogue/pending_action.h"
#include "setup/engine/directory_structure.h"
#include "tests/engine/standard_medium.h"

namespace vlm::testing {
namespace {

using platform::RegRoot;

constexpr char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora test";

class RemovalTest : public StandardMediumTest {
 protected:
  void SetUp() override {
    StandardMediumTest::SetUp();
    WriteFileBytes(medium_host_ + "/setup.exe", "setup program");
    WriteFileBytes(medium_host_ + "/setup.idf", "definition");
    WriteFileBytes(medium_host_ + "/vlmuinst.exe", "uninstaller");
  }
  void TearDown() override {
    platform::RestoreHostCalls();
    StandardMediumTest::TearDown();
  }

  bool LogHas(const std::string& text) const {
    for (const std::string& line : log_->lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  int LogCount(const std::string& text) const {
    int count = 0;
    for (const std::string& line : log_->lines()) count += line.find(text) != std::string::npos;
    return count;
  }
};

// An administrator moved the data folder to another disk and left a junction in its place
// (mklink /J): the removal took the junction for a folder and emptied its target.
TEST_F(RemovalTest, ALinkedFolderIsNeverEnteredItsTargetStaysWhole) {
  namespace fs = std::filesystem;
  Install({1, 2, 3, 4, 5});
  const std::string data = machine_->Host("C:\\Velmora\\DATA");
  const std::string moved = machine_->Host("C:\\Moved");
  fs::rename(data, moved);
  fs::create_directory_symlink(moved, data);
  auto tree = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(moved)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = tree();
  ASSERT_FALSE(before.empty());
  PlanUninstall({1, 2, 3, 4, 5});
  RunWorker();
  EXPECT_EQ(tree(), before);
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora\\EXE"));
  EXPECT_TRUE(LogHas(" kept, not brought by setup: C:\\Velmora\\DATA"));
}

// The uninstallation deleted DATA\backup, which the sample medium registers as the suite's
// backup folder, and every other file the user had made in the installation directory.
TEST_F(RemovalTest, TheUsersFilesStayWithTheirFoldersAndTheLogListsThem) {
  Install({1, 2, 3, 4, 5});
  machine_->WriteFile("C:\\Velmora\\DATA\\backup\\2024-05-01.bak", "the user's backup");
  machine_->WriteFile("C:\\Velmora\\notes.txt", "the user's notes");
  machine_->WriteFile("C:\\Velmora\\uninst.inf.~123.4", "a temporary of setup's");
  PlanUninstall({1, 2, 3, 4, 5});
  RunWorker();
  ASSERT_TRUE(wizard_->Completed);
  EXPECT_EQ(Read("C:\\Velmora\\DATA\\backup\\2024-05-01.bak"), "the user's backup");
  EXPECT_EQ(Read("C:\\Velmora\\notes.txt"), "the user's notes");
  EXPECT_TRUE(LogHas(" kept, not brought by setup: C:\\Velmora\\DATA\\backup\\2024-05-01.bak"));
  EXPECT_TRUE(LogHas(" kept, not brought by setup: C:\\Velmora\\notes.txt"));
  // Everything setup brought or made is gone, with the folders left empty.
  for (const char* gone : {"C:\\Velmora\\EXE", "C:\\Velmora\\SYSTEM", "C:\\Velmora\\USER",
                           "C:\\Velmora\\SOURCE", "C:\\Velmora\\SUBSYS"}) {
    EXPECT_FALSE(platform::DirectoryExists(gone)) << gone;
  }
  for (const char* gone : {"C:\\Velmora\\DATA\\common.dat", "C:\\Velmora\\uninst.inf",
                           "C:\\Velmora\\uninst.idf"}) {
    EXPECT_FALSE(Exists(gone)) << gone;
  }
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
  EXPECT_FALSE(ReadPendingAction());

  // An installation interrupted in the directory it made afresh has nothing of the user's:
  // its removal takes everything.
  Install({1, 5});
  machine_->WriteFile("C:\\Velmora\\DATA\\half-written.tmp", "x");
  ASSERT_TRUE(WritePendingAction({TPendingKind::kInstall, "C:\\Velmora", "Velmora", "Velmora test"}));
  wizard_->Interrupted = ReadPendingAction();
  PlanUninstall({1, 5});
  RunWorker();
  ASSERT_TRUE(wizard_->Completed);
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
}

// A file that stayed after its deletion (on Windows, one another program holds open with
// delete sharing: its name stays until that program lets go) made the removal look for it
// first for ever.
TEST_F(RemovalTest, AFileThatStaysIsReportedOnceAndTheRemovalEndsIncomplete) {
  Install({1, 5});
  static std::string stuck;
  stuck = platform::HostPath("C:\\Velmora\\EXE\\base.exe");
  platform::g_host.unlink = [](const char* path) {
    if (stuck == path) return 0;  // "deleted", and there all the same
    return platform::RealHostCalls().unlink(path);
  };
  PlanUninstall({1, 5});
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_EQ(LogCount(" file C:\\Velmora\\EXE\\base.exe cannot be deleted: it stays"), 1);
  EXPECT_TRUE(LogHas(" the uninstallation is incomplete"));
  // The rest went; the way back stays, with the mark, for the next run.
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\tools.exe"));
  EXPECT_TRUE(Exists("C:\\Velmora\\uninst.idf"));
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\setup.exe"));
  ASSERT_TRUE(ReadPendingAction());
  EXPECT_EQ(ReadPendingAction()->Action, TPendingKind::kUninstall);

  // The same with the tree deletion of the directory structure and the program group.
  const std::string tree = "C:\\Velmora\\EXE";
  EXPECT_FALSE(DeleteDirectoryTree(tree, false));
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\base.exe"));

  // Once the program lets go, the uninstallation run again finishes.
  platform::RestoreHostCalls();
  wizard_->Interrupted = ReadPendingAction();
  PlanUninstall({});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
  EXPECT_FALSE(ReadPendingAction());
}

// setup UNINSTALL from the medium (or the launcher) removed everything but the uninstall
// entry, whose string then failed for good.
TEST_F(RemovalTest, TheUninstallEntryGoesOnEveryRoadButTheInstallationsOwnCopy) {
  struct Case {
    const char* name;
    std::string start_dir;
    bool entry_left;
  };
  const Case cases[] = {
      {"from the medium", "", false},
      // The uninstaller removes the copy it started, and then the entry.
      {"the installation's own copy", "C:\\Velmora\\EXE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install({1, 5});
    ASSERT_TRUE(KeyExists(RegRoot::kLocalMachine, kEntry));
    // Another program's entry, and another installation's, are no business of this one.
    {
      auto registry = platform::OpenMachineRegistry();
      auto other = registry->CreateKey(RegRoot::kLocalMachine,
                                       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other");
      registry->SetValue(other, "UnInstallString",
                         platform::RegValue::Sz("C:\\WINDOWS\\vlmuinst.exe D:\\Velmora\\uninst.idf"));
    }
    if (!c.start_dir.empty()) vlm::Run().StartDir = c.start_dir;
    PlanUninstall({1, 5});
    RunWorker();
    vlm::Run().StartDir = medium_;
    ASSERT_TRUE(wizard_->Completed);
    EXPECT_EQ(KeyExists(RegRoot::kLocalMachine, kEntry), c.entry_left);
    EXPECT_TRUE(KeyExists(RegRoot::kLocalMachine,
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"));
  }
}

}  // namespace
}  // namespace vlm::testing
