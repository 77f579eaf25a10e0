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

#include <filesystem>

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
    // A cancel said only that the installation was interrupted: the log says what stays
    // and which run finishes it.
    if (std::string(c.mark_after) == "Install") {
      EXPECT_TRUE(log_->Has(" the Install in C:\\Velmora did not finish; what stays: the "
                            "directory C:\\Velmora, its registry records, the mark of the "
                            "unfinished action"));
      EXPECT_TRUE(log_->Has(" setup run again the same way installs it anew and finishes it; "
                            "setup UNINSTALL removes it"));
    }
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
      // A medium without the uninstaller logged "uninstall entry not written" and then
      // "uninstall copy successful", and the run counted as done.
      {"no uninstaller anywhere",
       [this] { std::filesystem::remove(medium_host_ + "/vlmuinst.exe"); }, nullptr},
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

// A change wrote no mark: killed between its steps it left dead shortcuts that the same
// change did not remove again. A run that failed before its first change left a mark
// all the same, and later runs went back to its folder.
TEST_F(InterruptedRunsTest, ChangeAndUninstallationAreMarkedAndARunThatChangedNothingIsNot) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // after the installation {1, 5}
    std::function<void()> plan;
    bool completed;
    const char* mark_after;
  };
  const Case cases[] = {
      {"change completed", [] {}, [this] { PlanChange({1, 5}, {1, 2, 5}); }, true, ""},
      {"change cancelled at the shortcuts",
       [this] { steps_.hooks["MakePrgGrpHolder"] = [](TProgressThread& w) { w.Terminate(); }; },
       [this] { PlanChange({1, 5}, {1, 2, 5}); }, false, "Change"},
      {"change whose source the user gave up", [this] { steps_.req_result = false; },
       [this] { PlanChange({1, 5}, {1, 2, 5}); }, false, ""},
      {"uninstallation cancelled at the program group",
       [this] { steps_.hooks["DeleteProgramGroup"] = [](TProgressThread& w) { w.Terminate(); }; },
       [this] { PlanUninstall({1, 5}); }, false, "Uninstall"},
      {"installation into a directory that cannot be made",
       [this] {
         wizard_->InstallPath = "C:\\Blocked\\Velmora";
         machine_->WriteFile("C:\\Blocked", "a file where the directory would go");
       },
       [this] { PlanInstall({1, 5}); }, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshMachine();
    steps_.hooks.clear();
    steps_.req_result = true;
    wizard_->InstallPath = "C:\\Velmora";
    Install({1, 5});
    std::string mark_during;
    steps_.hooks["DelPrgGrpHolder"] = steps_.hooks["DeleteProgramGroup"] =
        [&](TProgressThread&) { mark_during = Mark(); };
    c.arrange();
    c.plan();
    RunWorker();
    EXPECT_EQ(wizard_->Completed, c.completed);
    EXPECT_EQ(Mark(), c.mark_after);
  }
  // A run that changed nothing puts back the mark of the interrupted action it found.
  FreshMachine();
  ASSERT_TRUE(WritePendingAction({TPendingKind::kInstall, "C:\\Velmora", "Velmora", "Velmora test"}));
  wizard_->Interrupted = ReadPendingAction();
  wizard_->InstallPath = "C:\\Blocked\\Velmora";
  machine_->WriteFile("C:\\Blocked", "a file where the directory would go");
  PlanInstall({1, 5});
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  ASSERT_TRUE(ReadPendingAction());
  EXPECT_EQ(ReadPendingAction()->Path, "C:\\Velmora");
}

// The record of subsystems is a change's last step: killed before it, the same change
// finds the subsystems as they were and makes the change again, shortcuts included.
TEST_F(InterruptedRunsTest, AChangeRecordsItsSubsystemsLast) {
  Install({1, 5});
  bool checked_removal = false, checked_addition = false;
  steps_.hooks["DelPrgGrpHolder"] = [&](TProgressThread&) {
    checked_removal = true;
    EXPECT_EQ(Installed("Tools"), "Installed") << "the record went before the shortcuts";
    EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\tools.exe")) << "the files went before the shortcuts";
  };
  steps_.hooks["MakePrgGrpHolder"] = [&](TProgressThread&) {
    checked_addition = true;
    EXPECT_EQ(Installed("Viewer"), std::nullopt) << "recorded before its shortcuts";
  };
  PlanChange({1, 5}, {1, 3});
  RunWorker();
  ASSERT_TRUE(wizard_->Completed);
  EXPECT_TRUE(checked_removal && checked_addition);
  EXPECT_EQ(Installed("Tools"), std::nullopt);
  EXPECT_EQ(Installed("Viewer"), "Installed");
}

// A change killed after it lowered the use counts in uninst.inf, and before the record of
// subsystems followed, lowered them a second time when it was made again: the shared
// library Report still needs was deleted with Viewer.
TEST_F(InterruptedRunsTest, TheSameChangeAgainCountsTheArchivesByTheRecord) {
  vlm::Run().SetupIDF = idf_.get();
  Install({1, 2, 3, 5});
  ASSERT_EQ(UsesCount("shared.zip"), 2);
  // Where the kill left it: Viewer's files and counts gone, its record still there.
  PlanChange({1, 2, 3, 5}, {1, 2, 5});
  {
    TIDFTextFile usage;
    ASSERT_TRUE(usage.LoadFromFile("C:\\Velmora\\uninst.inf"));
    usage.FindSection("shared.zip")->ParamAt(0)->SetInteger(1);
    usage.DeleteSectionByName("viewer.zip");
    ASSERT_TRUE(usage.SaveToFile("C:\\Velmora\\uninst.inf"));
  }
  ASSERT_TRUE(WritePendingAction({TPendingKind::kChange, "C:\\Velmora", "Velmora", "Velmora test"}));
  wizard_->Interrupted = ReadPendingAction();
  RunWorker();
  ASSERT_TRUE(wizard_->Completed);
  EXPECT_EQ(UsesCount("shared.zip"), 1);
  EXPECT_EQ(Read("C:\\Velmora\\SYSTEM\\shared.dll"), "shared library");
  EXPECT_EQ(Installed("Viewer"), std::nullopt);
  EXPECT_EQ(Mark(), "");
}

// An uninstallation killed after its directory step could not be finished: the libraries
// were loaded again for the uninstall stage, from the tree that was gone ("Не удалось
// загрузить VLMCONF.DLL"), however often it was run.
TEST_F(InterruptedRunsTest, AnInterruptedUninstallationGoesOnWithoutItsLibraries) {
  LoadCatalogue(std::string(kStandardCatalogue) + "Library=GONE.DLL\n");  // Tools'
  struct Case {
    const char* name;
    std::optional<TPendingAction> mark;
    bool completed;
    const char* log;
  };
  const Case cases[] = {
      {"the stage ran before the interruption",
       TPendingAction{TPendingKind::kUninstall, "C:\\Velmora", "Velmora", "Velmora test", true},
       true, " the libraries ran their uninstall stage before the interruption"},
      {"an interrupted installation removed",
       TPendingAction{TPendingKind::kInstall, "C:\\Velmora", "Velmora", "Velmora test"}, true,
       " library GONE.DLL of Tools is gone with the interrupted installation's files"},
      // A complete installation whose library is missing is no interrupted one: its removal
      // stops, as ever, rather than skip what the library would undo.
      {"no interruption", std::nullopt, false, "not load lybrary  GONE.DLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshMachine();
    LoadCatalogue(std::string(kStandardCatalogue) + "Library=GONE.DLL\n");
    script_.stages.clear();
    Install({1});  // Base only: no library to load at installation
    {
      auto registry = platform::OpenMachineRegistry();
      registry->SetValue(registry->CreateKey(RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems"),
                         "Tools", platform::RegValue::Sz("Installed"));
    }
    if (c.mark) {
      ASSERT_TRUE(WritePendingAction(*c.mark));
    }
    wizard_->Interrupted = c.mark;
    PlanUninstall({1, 5});
    RunWorker();
    EXPECT_EQ(wizard_->Completed, c.completed);
    bool logged = false;
    for (const std::string& line : log_->lines()) logged |= line.find(c.log) != std::string::npos;
    EXPECT_TRUE(logged) << c.log;
    if (c.completed) {
      EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
    }
  }
}

// The deployment command that found an interrupted uninstallation carried it on, removed the
// suite and ended with success: the administrator had asked for an installation.
TEST_F(InterruptedRunsTest, TheDeploymentCommandFinishesAnInterruptedUninstallationThenInstalls) {
  vlm::Run().SetupIDF = idf_.get();
  const std::string path_before = SystemPath();
  wizard_->InstallPath = "C:\\Old";
  Install({1, 5});
  ASSERT_TRUE(WritePendingAction({TPendingKind::kUninstall, "C:\\Old", "Velmora", "Velmora test"}));
  wizard_->Interrupted = ReadPendingAction();
  wizard_->InstallPath = "C:\\Velmora";
  PlanInstall({1, 2});
  RunWorker();
  ASSERT_TRUE(wizard_->Completed);
  EXPECT_FALSE(platform::DirectoryExists("C:\\Old"));
  EXPECT_EQ(script_.stages.front(), "2:1,5") << "the libraries had their uninstall stage first";
  EXPECT_EQ(Read("C:\\Velmora\\EXE\\base.exe"), "base program");
  EXPECT_EQ(SystemPath(), "C:\\Velmora\\USER;C:\\Velmora\\SYSTEM;" + path_before);
  EXPECT_EQ(Installed("Base"), "Installed");
  EXPECT_EQ(Installed("Tools"), std::nullopt);
  EXPECT_EQ(Mark(), "");
}

// With a library failed and the user's "go on", an installation without the subsystems it
// was asked for ended with status 0: the wizard's box stays as it is, the run is not done.
TEST_F(InterruptedRunsTest, ASubsystemLeftOutMakesTheRunNotDone) {
  script_.fail = {5};
  PlanInstall({1, 5});
  RunWorker();
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_EQ(wizard_->LeftOut, (std::vector<std::string>{"Tools"}));
  bool logged = false;
  for (const std::string& line : log_->lines()) {
    logged |= line == " subsystem Tools was asked for and is not installed";
  }
  EXPECT_TRUE(logged);
  script_.fail.clear();
  PlanChange({1}, {1, 5});
  RunWorker();
  EXPECT_TRUE(wizard_->LeftOut.empty());
}

}  // namespace
}  // namespace vlm::testing
