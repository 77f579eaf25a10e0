// Runs that end half-way, and the runs after them: the mark of the action in progress, the
// order of an uninstallation's last steps, and the last steps of an installation that fail
// (a full disk) without the run claiming it completed.
#include <gtest/gtest.h>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/registry_database.h"
#include "platform/registry/registry.h"
#include "setup/catalogue/pending_action.h"
#include "setup/engine/search_path_changes.h"
#include "tests/engine/standard_medium.h"

namespace vlm::testing {
namespace {

using platform::RegRoot;

constexpr char kUninstallEntry[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora test";

class InterruptedRunsTest : public StandardMediumTest {
 protected:
  void SetUp() override {
    StandardMediumTest::SetUp();
    AddCopiesToMedium();
  }

  // A fresh machine and medium, for each case of a table.
  void FreshMachine() {
    UseMachine(platform::PlatformFamily::kNT);
    MakeStandardMedium();
    AddCopiesToMedium();
  }

  void AddCopiesToMedium() {
    WriteFileBytes(medium_host_ + "/setup.exe", "setup program");
    WriteFileBytes(medium_host_ + "/setup.idf", "definition");
    WriteFileBytes(medium_host_ + "/vlmuinst.exe", "uninstaller");
  }

  // "Install", "Uninstall" or "" for no mark.
  static std::string Mark() {
    auto pending = ReadPendingAction();
    return pending ? PendingKindName(pending->Action) : "";
  }

  std::string SystemPath() const {
    return RegString(RegRoot::kLocalMachine, kEnvironmentKey, "Path").value_or("");
  }
};

// The mark is there from the first change of an installation to its last, and stays only
// where the machine is left half-done.
TEST_F(InterruptedRunsTest, InstallationIsMarkedUntilItCompletes) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool completed;
    const char* mark_after;
  };
  const Case cases[] = {
      {"completed", [] {}, true, ""},
      {"cancelled before the shortcuts",
       [this] { steps_.hooks["MakePrgGrpHolder"] = [](TProgressThread& w) { w.Terminate(); }; },
       false, "Install"},
      // The roll-back removes everything again: nothing is left to repair.
      {"rolled back", [this] { script_.perform = 0; }, false, ""},
      {"aborted before any change", [this] { steps_.search_result = false; }, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshMachine();
    steps_.hooks.clear();
    steps_.search_result = true;
    script_.perform = 1;
    c.arrange();
    std::string mark_during;
    auto seen = steps_.hooks["MakePrgGrpHolder"];
    steps_.hooks["MakePrgGrpHolder"] = [&](TProgressThread& w) {
      mark_during = Mark();
      if (seen) seen(w);
    };
    PlanInstall({1, 5});
    RunWorker();
    EXPECT_EQ(wizard_->Completed, c.completed);
    if (steps_.Called("MakePrgGrpHolder")) {
      EXPECT_EQ(mark_during, "Install");
    }
    EXPECT_EQ(Mark(), c.mark_after);
  }
}

// An uninstallation killed anywhere must leave the uninstall string able to start it again:
// uninst.idf and the setup copy go only after the registry records, uninst.idf last.
TEST_F(InterruptedRunsTest, UninstallationKeepsItsWayBackUntilTheRecordsAreGone) {
  Install({1, 5});
  ASSERT_TRUE(Exists("C:\\Velmora\\EXE\\setup.exe"));
  PlanUninstall({1, 5});
  bool checked = false;
  steps_.hooks["DeleteProgramGroup"] = [&](TProgressThread&) {
    checked = true;
    EXPECT_EQ(Mark(), "Uninstall");
    EXPECT_TRUE(Exists("C:\\Velmora\\uninst.idf"));
    EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\setup.exe"));
    EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\setup.idf"));
    EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\base.exe"));
    EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\tools.exe"));
    EXPECT_FALSE(Exists("C:\\Velmora\\uninst.inf"));
    EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora\\SYSTEM"));
  };
  RunWorker();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
  EXPECT_EQ(Mark(), "");
}

// The next run of an uninstallation that had already cleared the registry finds the
// directory in the mark and finishes: Path entries, the last files, the mark itself.
TEST_F(InterruptedRunsTest, UninstallationWithoutRecordsIsFinishedFromTheMark) {
  const std::string path_before = SystemPath();
  Install({1, 5});
  ASSERT_NE(SystemPath(), path_before);
  ASSERT_TRUE(WritePendingAction({TPendingKind::kUninstall, "C:\\Velmora", "Velmora", "Velmora test"}));
  {
    platform::RegistryDatabase registry(platform::Machine::Current().RegistryFile());
    registry.DeleteKey(RegRoot::kLocalMachine, "Software\\Velmora");
  }
  // What the wizard hands over without a record of installed subsystems: nothing for the
  // libraries to undo.
  PlanUninstall({});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed) << (front_->boxes().empty() ? "" : front_->boxes()[0].english);
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
  EXPECT_EQ(SystemPath(), path_before);
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
  EXPECT_EQ(Mark(), "");
}

// An installation interrupted after registering its subsystems is installed anew: the
// record then holds what this run installed, not what the interrupted one had.
TEST_F(InterruptedRunsTest, InstallationAnewDropsTheInterruptedRecords) {
  Install({1, 5});
  ASSERT_TRUE(WritePendingAction({TPendingKind::kInstall, "C:\\Velmora", "Velmora", "Velmora test"}));
  PlanInstall({1});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(Installed("Base"), "Installed");
  EXPECT_EQ(Installed("Tools"), std::nullopt);
  EXPECT_EQ(Mark(), "");
}

// On a full disk the copies of setup and the uninstaller failed without a word, the entry
// was written for a program that was not there, and the run said "completed"; uninst.idf
// and shortcuts failed with a box and the run still completed.
TEST_F(InterruptedRunsTest, FailedLastStepsLeaveTheInstallationIncompleteAndMarked) {
  // A directory where the file must go stands for a file that cannot be written.
  auto block = [this](const char* path) {
    steps_.hooks["MakePrgGrpHolder"] = [path](TProgressThread&) {
      ASSERT_TRUE(platform::CreateDirectory(path));
    };
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* box;
  };
  const Case cases[] = {
      {"setup copy", [&] { block("C:\\Velmora\\EXE\\setup.exe"); },
       "error of writing C:\\Velmora\\EXE\\setup.exe"},
      {"uninstaller copy", [&] { block("C:\\WINDOWS\\vlmuinst.exe"); },
       "error of writing C:\\WINDOWS\\vlmuinst.exe"},
      {"uninst.idf", [&] { block("C:\\Velmora\\uninst.idf"); },
       "error of writing C:\\Velmora\\uninst.idf"},
      {"shortcuts", [this] { steps_.make_links_result = false; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshMachine();
    steps_.hooks.clear();
    steps_.make_links_result = true;
    c.arrange();
    PlanInstall({1, 5});
    RunWorker();
    EXPECT_FALSE(wizard_->Completed);
    if (c.box) {
      EXPECT_EQ(front_->englishTexts(), (std::vector<std::string>{c.box}));
    }
    EXPECT_EQ(Mark(), "Install") << "the next run repairs it";
    // An uninstall entry only with the program and the definition it starts.
    if (KeyExists(RegRoot::kLocalMachine, kUninstallEntry)) {
      EXPECT_TRUE(Exists("C:\\WINDOWS\\vlmuinst.exe"));
      EXPECT_TRUE(Exists("C:\\Velmora\\uninst.idf"));
      EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\setup.exe"));
    }
    EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\setup.exe.~copy"));
  }
}

}  // namespace
}  // namespace vlm::testing
