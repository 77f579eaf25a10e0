// The 9x restart: temp.inf and the start-up shortcut written, read back and removed, and the
// restart request recorded.
#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "platform/restart.h"
#include "platform/search_path.h"
#include "setup/engine/continuation.h"
#include "steps_fixture.h"

namespace vlm::testing {
namespace {

using platform::PlatformFamily;

// Report is a child of Base while Viewer is a second root, so the round trip has both kinds of
// parent to restore. Base fills the text, link and check file fields, and Report adds a required
// file. The parameter p=1 carries an equals sign of its own, which must not cut the value short
// when it is written and read again.
constexpr const char* kTree =
    "[SubSystems]\nBase=1\nReport=2\nViewer=3\n"
    "[Base]\nParent=0\nShort name=Base\nFull name=Base of the system\nArchive=base.zip\n"
    "Library=base.dll\nParameter=p=1\nMENULINK1=BIN\\base.exe|||Base|\n"
    "DESKTOPLINK2=BIN\\base.exe|-d||Base|\nCHECKFILE1=base.dll\n"
    "[Report]\nParent=1\nShort name=Report\nDepend=1\nREQFILE1=rep.dat\n"
    "[Viewer]\nParent=0\nShort name=Viewer\n";

// The saving side takes its values from wizard_ and the global run state and leaves temp.inf and a
// shortcut on the machine; the reading side starts from fresh objects and fills them from
// temp.inf. Tests save with MakeSaveInt, look at the file through SavedParams, and call ReadBack
// to play the process after the restart. TempInf follows wizard_->InstallPath, so it names the
// right file only while that field is filled.
class Continuation : public StepsTest {
 protected:
  void SetUp() override {
    UseMachine(PlatformFamily::k9x);
    // The blanks in this path matter, because the shortcut passes it on without quotes.
    wizard_->InstallPath = "C:\\Program Files\\Velmora 2";
    ASSERT_TRUE(platform::ForceDirectories(wizard_->InstallPath));
    wizard_->QuestionLevel = 1;
    // A Cyrillic name shows that text outside ASCII survives the file.
    vlm::Run().SystemName = "Велмора";
    vlm::Run().Language = 1;
    InstallTreeFrom(kTree);
  }
  std::string TempInf() { return wizard_->InstallPath + "\\temp.inf"; }
  std::string LinkFile() { return ShellFolder(false, "Startup") + "\\continue VLM Setup.lnk"; }

  // Returns the pairs in file order, so that tests can check the order as well as the values; a
  // file without the section gives an empty list. The load is checked with EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  std::vector<std::pair<std::string, std::string>> SavedParams() {
    TIDFTextFile file;
    EXPECT_TRUE(file.LoadFromFile(TempInf()));
    std::vector<std::pair<std::string, std::string>> params;
    if (const TIDFSection* section = file.FindSection("Params")) {
      for (int i = 0; i < section->ParamCount(); ++i) {
        params.emplace_back(section->ParamAt(i)->Name, section->ParamAt(i)->Value);
      }
    }
    return params;
  }

  // A continuation run's start: temp.inf loaded as the definition file, fresh wizard fields.
  void ReadBack(TIDFTextFile& file) {
    ASSERT_TRUE(file.LoadFromFile(TempInf()));
    // Everything the saving side left in the run state is dropped, so a value seen after the read
    // can only come from the file. This also destroys the old log, which is why log_ is pointed at
    // the new one just below.
    vlm::Run() = RunState();
    vlm::Run().LogFile = std::make_unique<LineLog>();
    log_ = static_cast<LineLog*>(vlm::Run().LogFile.get());
    // The run state keeps only a pointer, so the caller owns the file and must keep it alive while
    // the state is in use.
    vlm::Run().SetupIDF = &file;
    vlm::Run().ContinueMode = true;
    // The worker refers to the wizard fields it was built with, so it has to go before they are
    // replaced.
    worker_.reset();
    wizard_ = std::make_unique<TWizardFields>();
    worker_ = std::make_unique<TProgressThread>(*wizard_, MakeStandardEngineSteps());
    // Moves away from the saved directory; otherwise a read that failed to restore it would go
    // unnoticed.
    ASSERT_TRUE(platform::SetCurrentDirectory("C:\\"));
    OnWorker([&] { ReadSavedInformation(*worker_); });
  }
};

TEST_F(Continuation, TempInfAndTheStartupShortcutAreWrittenAndReadBack) {
  // An old temp.inf is replaced, never merged.
  ASSERT_TRUE(platform::ReplaceFileAtomically(TempInf(), "IDF-CPS-text\r\n\r\n[Old]\r\nx=1\r\n"));
  OnWorker([&] { MakeSaveInt(*worker_); });

  using Params = std::vector<std::pair<std::string, std::string>>;
  // The whole list is compared, so an extra or reordered entry fails too. The setup type is 0 here
  // and therefore has no entry.
  EXPECT_EQ(SavedParams(), (Params{{"Directory", work_},
                                   {"Sysname", "Велмора"},
                                   {"Path", "C:\\Program Files\\Velmora 2"},
                                   {"Folder", "Велмора"},
                                   {"Level", "1"},
                                   {"Language", "1"}}));
  auto link = ReadLink(LinkFile());
  ASSERT_TRUE(link.has_value()) << "in the user's start-up folder";
  // The shortcut starts whichever program did the saving, here the test program itself.
  EXPECT_EQ(link->target, platform::GetProgramFileName());
  EXPECT_EQ(link->arguments, "C:\\Program Files\\Velmora 2\\temp.inf") << "unquoted";
  EXPECT_EQ(link->working_directory, platform::GetProgramDirectory() + "\\");
  EXPECT_EQ(link->icon_location, "");
  EXPECT_EQ(link->description, "");
  for (const char* line : {" IN procedure MAKESAVEINT", " install information saved",
                           " registry run was filled", " OUT procedure MAKESAVEINT"}) {
    EXPECT_TRUE(log_->Has(line)) << line;
  }

  TIDFTextFile file;
  ReadBack(file);
  EXPECT_EQ(file.FindSection("Old"), nullptr);
  EXPECT_EQ(wizard_->Mode, kModeInstall);
  EXPECT_EQ(vlm::Run().SystemName, "Велмора");
  EXPECT_EQ(vlm::Run().Language, 1);
  EXPECT_EQ(platform::GetCurrentDirectory(), work_) << "the saved directory is current again";
  EXPECT_EQ(wizard_->InstallPath, "C:\\Program Files\\Velmora 2");
  EXPECT_EQ(wizard_->ProgramGroup, "Велмора");
  EXPECT_EQ(wizard_->QuestionLevel, 1);
  EXPECT_EQ(vlm::Run().SetupType, 0);
  EXPECT_TRUE(log_->Has(" question level is 1"));

  // The tree comes back whole, every subsystem still to be processed.
  TSysTree original;
  // The reference tree is loaded again from the same text, so the comparison is between a direct
  // load and one that went through temp.inf.
  auto idf = IdfFrom(kTree);
  ASSERT_TRUE(original.LoadTree(idf.get()));
  // The sizes must agree before the loop uses one index for both trees.
  ASSERT_EQ(wizard_->InstallTree->AllNodes.size(), original.AllNodes.size());
  for (size_t i = 0; i < original.AllNodes.size(); ++i) {
    const TSubsystemInfo& want = original.AllNodes[i]->Info;
    const TSysNode& got = *wizard_->InstallTree->AllNodes[i];
    SCOPED_TRACE(want.ShortName);
    EXPECT_EQ(got.Info.Number, want.Number);
    EXPECT_EQ(got.Info.ShortName, want.ShortName);
    EXPECT_EQ(got.Info.FullName, want.FullName);
    EXPECT_EQ(got.Info.Archive, want.Archive);
    EXPECT_EQ(got.Info.Library, want.Library);
    EXPECT_EQ(got.Info.Parameter, want.Parameter);
    EXPECT_EQ(got.Info.Links, want.Links);
    EXPECT_EQ(got.Info.CheckFiles, want.CheckFiles);
    EXPECT_EQ(got.Info.ReqFiles, want.ReqFiles);
    // A root has no parent node, which corresponds to the number 0 in the definition: Report gives
    // 1, Base and Viewer give 0.
    EXPECT_EQ(got.ParentNode() ? got.ParentNode()->Info.Number : 0, want.Parent);
    EXPECT_FALSE(got.Info.Selected);
  }
  EXPECT_TRUE(wizard_->UninstallTree->AllNodes.empty());
}

// Regression: the setup type was lost across the restart, so the continuation registered
// an uninstaller without UNINSTALL for a single-installation system.
TEST_F(Continuation, ANonZeroSetupTypeTravelsInTempInf) {
  for (int32_t type : {0, 1, 3}) {
    SCOPED_TRACE(type);
    // Set anew on each pass, because ReadBack resets the run state. The read also restores the
    // install path, so the next pass saves over the same temp.inf, and going from 3 back to 0
    // would have to drop the entry.
    vlm::Run().SetupType = type;
    OnWorker([&] { MakeSaveInt(*worker_); });
    auto params = SavedParams();
    ASSERT_GE(params.size(), 6u);
    if (type == 0) {
      EXPECT_EQ(params.size(), 6u) << "no SetupType for the default";
    } else {
      ASSERT_EQ(params.size(), 7u);
      // Index 6 is the seventh entry: the setup type comes after the six that are written in any
      // case.
      EXPECT_EQ(params[6], (std::pair<std::string, std::string>{"SetupType", std::to_string(type)}));
    }
    TIDFTextFile file;
    ReadBack(file);
    EXPECT_EQ(vlm::Run().SetupType, type);
  }
}

// Missing entries are not treated alike: the language falls back to 0, while the system name and
// the install path keep what they had. The tree filled by SetUp is replaced by an empty one.
TEST_F(Continuation, ReadingWithoutParamsKeepsTheFieldsAndGivesAnEmptyTree) {
  auto file = IdfFrom("[Other]\nx=1\n");
  vlm::Run().SetupIDF = file.get();
  // Starts at 1 so that the 0 expected below is visibly the work of the read.
  vlm::Run().Language = 1;
  OnWorker([&] { ReadSavedInformation(*worker_); });
  EXPECT_EQ(vlm::Run().Language, 0);
  EXPECT_EQ(vlm::Run().SystemName, "Велмора");
  EXPECT_EQ(wizard_->InstallPath, "C:\\Program Files\\Velmora 2");
  EXPECT_TRUE(wizard_->InstallTree->AllNodes.empty());
  EXPECT_TRUE(wizard_->UninstallTree->AllNodes.empty());
}

TEST_F(Continuation, ASavedDirectoryThatCannotBeEnteredEndsTheRun) {
  auto file = IdfFrom("[Params]\nDirectory=C:\\gone\n");
  vlm::Run().SetupIDF = file.get();
  // The exception is raised in the step and reaches the test through OnWorker.
  EXPECT_THROW(OnWorker([&] { ReadSavedInformation(*worker_); }), EInOutError);
}

// A temp.inf that cannot be written fails the step with a message naming the file, and
// no start-up shortcut points at state that is not there.
TEST_F(Continuation, ATempInfThatCannotBeSavedFailsTheStep) {
  ASSERT_TRUE(platform::ForceDirectories(TempInf()));  // a directory stands in its place
  // Starts as true, so the false expected below must have been returned by the step.
  bool saved = true;
  OnWorker([&] { saved = MakeSaveInt(*worker_); });
  EXPECT_FALSE(saved);
  ASSERT_EQ(front_->boxes().size(), 1u);
  EXPECT_EQ(front_->englishTexts().at(0), "error of writing " + TempInf());
  EXPECT_FALSE(platform::FileExists(LinkFile()));
  EXPECT_FALSE(log_->Has(" install information saved"));
}

// Unlike a failed temp.inf, a failed shortcut shows no message box and the step runs to its
// closing log line, with the saved state left in place.
TEST_F(Continuation, AShortcutThatCannotBeMadeIsOnlyLogged) {
  // The user's programs folder on the read-only drive Z: cannot take the start-up folder.
  const std::string unwritable = "Z:\\no such programs";
  SetShellFolderValue(platform::RegRoot::kCurrentUser, "Programs", &unwritable);
  OnWorker([&] { MakeSaveInt(*worker_); });
  EXPECT_TRUE(platform::FileExists(TempInf()));
  EXPECT_TRUE(log_->Has(" link created error - Ошибка при создании программной группы "
                        "StartUp"));
  EXPECT_TRUE(log_->Has(" OUT procedure MAKESAVEINT"));
  EXPECT_TRUE(front_->boxes().empty());
}

TEST_F(Continuation, RemovingTheShortcutAtStartLeavesOtherStartupEntries) {
  OnWorker([&] { MakeSaveInt(*worker_); });
  const std::string other = ShellFolder(false, "Startup") + "\\Other.lnk";
  // The content is no real shortcut; only the file's name and survival matter.
  ASSERT_TRUE(platform::ReplaceFileAtomically(other, "x"));
  // Proves that the shortcut was there, so its absence afterwards is due to the removal.
  ASSERT_TRUE(ReadLink(LinkFile()).has_value());
  // The entry calls it on the window thread before any loop runs.
  RemoveContinuationLink();
  EXPECT_FALSE(platform::FileExists(LinkFile()));
  EXPECT_TRUE(platform::FileExists(other));
  RemoveContinuationLink();  // nothing left to remove
  EXPECT_TRUE(front_->boxes().empty());
}

TEST_F(Continuation, TheNoticeAndTheRestartRequest) {
  OnWorker([&] { AnnounceReboot(*worker_); });
  ASSERT_EQ(front_->boxes().size(), 1u);
  EXPECT_EQ(front_->boxes()[0].english, "For continuation of installation system will be rebooted");
  EXPECT_EQ(front_->boxes()[0].russian,
            "Для продолжения инсталляции необходима перезагрузка системы");
  EXPECT_EQ(front_->boxes()[0].flags, 0x2030u);

  // UseMachine brings up a machine with no request pending, so the second family cannot pass on
  // the request of the first.
  for (PlatformFamily family : {PlatformFamily::k9x, PlatformFamily::kNT}) {
    UseMachine(family);
    EXPECT_FALSE(platform::RestartRequested());
    RebootWindows();
    EXPECT_TRUE(platform::RestartRequested());
  }
}

// The name is taken from the configured path and is not fixed: the two families differ in
// spelling, and D:\Menu\Автозагрузка gives Автозагрузка.
TEST_F(Continuation, TheStartupFolderNameIsTheLastComponentOfItsPath) {
  EXPECT_EQ(StartupFolderName(), "StartUp");
  UseMachine(PlatformFamily::kNT);
  EXPECT_EQ(StartupFolderName(), "Startup");
  const std::string elsewhere = "D:\\Menu\\Автозагрузка";
  SetShellFolderValue(platform::RegRoot::kLocalMachine, "Common Startup", &elsewhere);
  EXPECT_EQ(StartupFolderName(), "Автозагрузка");
  // Passing null removes the value. With the common and the user's entry both gone there is no
  // path to take a component from, and the name is empty.
  SetShellFolderValue(platform::RegRoot::kLocalMachine, "Common Startup", nullptr);
  SetShellFolderValue(platform::RegRoot::kCurrentUser, "Startup", nullptr);
  EXPECT_EQ(StartupFolderName(), "");
}

}  // namespace
}  // namespace vlm::testing
