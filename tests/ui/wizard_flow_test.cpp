// The wizard's page flow: the roads through the steps, Back from every step, the checks made
// on Next, and the work trees handed to the worker.
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "setup/catalogue/archive_size.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/startup/text.h"
#include "tests/ui/wizard_fixture.h"

namespace vlm::testing {
namespace {

struct Flow {
  const char* name;
  std::vector<std::string> installed;  // empty: no installation recorded
  int32_t setup_type;
  bool uninstall_mode;
  bool custom;
  std::string clicks;      // N: Next, B: Back
  std::string steps;       // the step after each click, one digit each
  int32_t final_mode;
  // The mark of an unfinished action: "Install", "Change", "Uninstall".
  const char* interrupted = nullptr;
};

class WizardFlows : public WizardTest, public ::testing::WithParamInterface<Flow> {};

TEST_P(WizardFlows, StepsFollowTheRoad) {
  const Flow& flow = GetParam();
  if (!flow.installed.empty()) MarkInstalled(flow.installed);
  if (flow.interrupted) MarkInterrupted(flow.interrupted);
  vlm::Run().SetupType = flow.setup_type;
  vlm::Run().UninstallMode = flow.uninstall_mode;
  auto wizard = MakeWizard();
  ASSERT_EQ(wizard->Step, 1);
  std::string steps;
  for (char click : flow.clicks) {
    if (wizard->Step == 3 && flow.custom) {
      wizard->TypeInstRadioGroup.ItemIndex = 1;
      wizard->TypeInstRadioGroupClick();
    }
    if (click == 'N') wizard->BtnNextClick();
    if (click == 'B') wizard->BtnPrevClick();
    steps += std::to_string(wizard->Step);
  }
  EXPECT_EQ(steps, flow.steps);
  EXPECT_EQ(wizard->Mode, flow.final_mode);
  EXPECT_EQ(wizard->started, flow.steps.back() == '9');
}

INSTANTIATE_TEST_SUITE_P(
    Roads, WizardFlows,
    ::testing::Values(
        Flow{"NewFull", {}, 0, false, false, "NNNNN", "23589", 0},
        Flow{"NewCustom", {}, 0, false, true, "NNNNNN", "234589", 0},
        Flow{"AddDelete", {"Base"}, 0, false, false, "NNNN", "6789", 1},
        Flow{"SetupType1NormalStartInstallsAnew", {"Base"}, 1, false, false, "NNNNN", "23589", 0},
        Flow{"SetupType1UninstallGoesStraightToUninstall", {"Base"}, 1, true, false, "NN", "69", 2},
        Flow{"UninstallModeWithoutInstallationInstalls", {}, 0, true, false, "NN", "23", 0},
        Flow{"BackFromEveryInstallStep", {}, 0, false, true, "NNBNNBNNBNNB", "232343454585", 0},
        Flow{"BackFromAddDeleteSteps", {"Base"}, 0, false, false, "NNBNNBN", "6767878", 1},
        Flow{"InterruptedInstallIsInstalledAnew", {"Base"}, 0, false, false, "NNNNN", "23589", 0,
             "Install"},
        Flow{"InterruptedInstallInUninstallModeIsRemoved", {"Base"}, 0, true, false, "NN", "69", 2,
             "Install"},
        // The deployment command finishes an interrupted uninstallation (the worker does)
        // and installs as it asks; setup UNINSTALL carries it on.
        Flow{"InterruptedUninstallThenInstall", {}, 0, false, false, "NNNNN", "23589", 0,
             "Uninstall"},
        Flow{"InterruptedUninstallWithRecordsThenInstall", {"Base"}, 0, false, false, "NNNNN",
             "23589", 0, "Uninstall"},
        Flow{"InterruptedUninstallInUninstallModeIsCarriedOn", {}, 0, true, false, "NN", "69", 2,
             "Uninstall"},
        // An interrupted change is made again: the action page as ever.
        Flow{"InterruptedChangeOffersTheChange", {"Base"}, 0, false, false, "NNNN", "6789", 1,
             "Change"}),
    [](const auto& info) { return std::string(info.param.name); });

// Back from a step releases what that step's Next built.
TEST_F(WizardTest, BackReleasesTheObjectsOfTheStep) {
  auto wizard = MakeWizard();
  wizard->BtnNextClick();  // 2
  wizard->BtnNextClick();  // 3: sizes exist
  ASSERT_TRUE(wizard->ArchiveSizes);
  wizard->BtnPrevClick();
  EXPECT_FALSE(wizard->ArchiveSizes);
  wizard->BtnNextClick();
  wizard->BtnNextClick();  // 5, full: both trees
  ASSERT_EQ(wizard->Step, 5);
  ASSERT_TRUE(wizard->InstallTree && wizard->UninstallTree);
  EXPECT_EQ(wizard->InstallTree->AllNodes.size(), 2u);
  wizard->BtnPrevClick();
  EXPECT_EQ(wizard->Step, 3);
  EXPECT_FALSE(wizard->InstallTree);
  EXPECT_FALSE(wizard->UninstallTree);
  // Back is hidden on the licence page and shown on the type page.
  EXPECT_TRUE(wizard->BtnPrev.Visible);
}

// The unfinished action's directory and group are the ones the run works on, and its
// action page has nothing to change: only the uninstallation.
TEST_F(WizardTest, InterruptedActionTakesItsDirectoryAndOffersOnlyRemoval) {
  MarkInstalled({"Base"});
  MarkInterrupted("Uninstall");
  vlm::Run().UninstallMode = true;
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 6);
  EXPECT_EQ(wizard->InstallPath, "C:\\Interrupted");
  EXPECT_EQ(wizard->ProgramGroup, "Interrupted group");
  EXPECT_FALSE(wizard->ActRadioGroup.Visible);
  EXPECT_TRUE(wizard->UninstallLabel.Visible);
  EXPECT_EQ(wizard->Mode, kModeUninstall);

  // The installation's own setup copy under EXE has no archives to install from: started
  // there (as the uninstall string starts it), it removes an interrupted installation.
  MarkInterrupted("Install");
  vlm::Run().UninstallMode = false;
  vlm::Run().StartDir = "C:\\Interrupted\\EXE\\";
  wizard = MakeWizard();
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 6);
  EXPECT_EQ(wizard->Mode, kModeUninstall);
  vlm::Run().StartDir = "Z:\\medium";
  wizard = MakeWizard();
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 2);
  EXPECT_EQ(wizard->InstallPath, "C:\\Interrupted");
}

// After an interrupted uninstallation the installation road is offered (the deployment
// command installs as it asks, once the worker has finished the uninstallation), and so is
// the uninstallation alone, for an answer file that asks for that.
TEST_F(WizardTest, AnInterruptedUninstallationMayBeFinishedAlone) {
  MarkInterrupted("Uninstall");
  auto wizard = MakeWizard();
  EXPECT_FALSE(wizard->OffersFinishingUninstallation());
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 2);
  ASSERT_TRUE(wizard->OffersFinishingUninstallation());
  wizard->FinishUninstallationInstead();
  EXPECT_EQ(wizard->Step, 6);
  EXPECT_EQ(wizard->Mode, kModeUninstall);
  EXPECT_TRUE(wizard->UninstallLabel.Visible);
  wizard->BtnNextClick();
  EXPECT_TRUE(wizard->started);
  EXPECT_EQ(wizard->InstallPath, "C:\\Interrupted");
}

// Rerun over an interrupted installation, the answer file that made it stopped at the
// questions about its own directory and group (both exist by then).
TEST_F(WizardTest, RepairAsksNothingAboutTheInterruptedDirectoryAndGroup) {
  machine.WriteFile("C:\\Interrupted\\EXE\\half.exe", "x");
  machine.WriteFile("C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\"
                    "Interrupted group\\a.lnk", "");
  machine.WriteFile("C:\\Other\\x.txt", "x");
  MarkInterrupted("Install");
  auto wizard = MakeWizard();
  boxes->answers = {7};  // No to whatever is asked
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 5);
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 8);
  EXPECT_TRUE(boxes->shown.empty()) << boxes->shown[0].english;
  // Another existing directory is still questioned.
  wizard->BtnPrevClick();
  wizard->BtnPrevClick();
  wizard->EditSelDir = "C:\\Other";
  wizard->EditSelDirExit();
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 3);
  EXPECT_TRUE(boxes->Showed("Directory C:\\Other exists."));
}

// A registered installation copies setup, setup.idf and the uninstaller too; the check
// counted the archives alone, and a disk with room for them only failed at the last step.
TEST_F(WizardTest, SpaceCheckCountsTheCopiesOfARegisteredInstallation) {
  WriteFileBytes(medium + "/setup", std::string(20000, 's'));
  WriteFileBytes(medium + "/vlmuinst.exe", std::string(9000, 'u'));
  const int64_t copies = 20000 + 9000 + std::filesystem::file_size(medium + "/setup.idf");
  vlm::Run().StartDir = platform::WindowsPathOf(medium);
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->RequiredSpace(), std::to_string(43 + RequiredKilobytes(copies)));
  // An uninstaller already in the Windows directory is not copied again.
  machine.WriteFile("C:\\WINDOWS\\vlmuinst.exe", "there");
  EXPECT_EQ(wizard->RequiredSpace(), std::to_string(43 + RequiredKilobytes(copies - 9000)));
  // An unregistered installation makes no copies.
  vlm::Run().InstallTypeSet = false;
  EXPECT_EQ(wizard->RequiredSpace(), "43");
}

// After a full disk was freed, the same command was refused for lack of space: the check
// counted the interrupted installation's files, which the repair deletes before it copies.
TEST_F(WizardTest, RepairSpaceCheckCountsWhatItNeedsBeyondTheFilesItReplaces) {
  WriteFileBytes(medium + "/setup", std::string(20000, 's'));
  const int64_t copies = 20000 + std::filesystem::file_size(medium + "/setup.idf");
  vlm::Run().StartDir = platform::WindowsPathOf(medium);
  // What the interrupted run had copied, its setup copy among it.
  machine.WriteFile("C:\\Interrupted\\DATA\\tools.dat", std::string(30000, 't'));
  machine.WriteFile("C:\\Interrupted\\EXE\\setup.exe", std::string(20000, 's'));
  MarkInterrupted("Install");
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 3);
  const int64_t needed = 43 + RequiredKilobytes(copies) - (30000 + 20000) / 1024;
  EXPECT_EQ(wizard->RequiredSpace(), std::to_string(needed));
  wizard->free_k = needed + 1;
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 5);
  EXPECT_FALSE(boxes->Showed("There is not enough place on the disk"));
  // Another destination keeps nothing of it: the whole of it counts.
  wizard->BtnPrevClick();
  wizard->EditSelDir = "C:\\Elsewhere";
  wizard->EditSelDirExit();
  EXPECT_EQ(wizard->RequiredSpace(), std::to_string(43 + RequiredKilobytes(copies)));
}

TEST_F(WizardTest, SpaceEqualToTheRequiredIsRefusedOneMoreIsEnough) {
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  const int64_t required = std::stoll(wizard->RequiredSpace());
  EXPECT_EQ(required, 43);  // (10000 + 30000) * 1.1 / 1024 = 42.97
  EXPECT_EQ(wizard->TypeInstRadioGroup.Items[0], "Полная (0M)");
  wizard->free_k = required;
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 3);
  EXPECT_TRUE(boxes->Showed("There is not enough place on the disk"));
  wizard->free_k = required + 1;
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 5);
  // Asked of the drive: the directory does not exist yet, and Windows answers only for an
  // existing one (a real disk looked full).
  EXPECT_EQ(wizard->free_space_of, "C:");
}

// A destination on a drive the machine does not have was refused as a full disk.
TEST_F(WizardTest, ADestinationOnAMissingDriveIsReportedAsSuch) {
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  for (int type : {0, 1}) {
    SCOPED_TRACE(type == 0 ? "full" : "custom");
    wizard->TypeInstRadioGroup.ItemIndex = type;
    wizard->TypeInstRadioGroupClick();
    wizard->EditSelDir = "Q:\\Velmora";
    wizard->EditSelDirExit();
    boxes->shown.clear();
    wizard->BtnNextClick();
    EXPECT_EQ(wizard->Step, 3);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].english, "Drive Q: does not exist. Choose any folder");
  }
  wizard->EditSelDir = "C:\\Velmora";
  wizard->EditSelDirExit();
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 4);
}

TEST_F(WizardTest, CustomSpaceCheckCountsOnlyTheTickedSubsystems) {
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  wizard->TypeInstRadioGroup.ItemIndex = 1;
  wizard->TypeInstRadioGroupClick();
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 4);
  EXPECT_EQ(wizard->Label15.Caption, "43 K");
  // A click on the text only selects the item; a click on the icon toggles.
  const int tools = wizard->ComponentTree.FindNumber(2);
  wizard->ComponentTreeMouseDown(tools, false);
  EXPECT_EQ(wizard->ComponentTreeGetImageIndex(tools), kImageTicked);
  wizard->ComponentTreeMouseDown(tools, true);
  EXPECT_EQ(wizard->ComponentTreeGetImageIndex(tools), kImageEmpty);
  EXPECT_EQ(wizard->Label15.Caption, "11 K");  // 10000 * 1.1 / 1024 = 10.74
  wizard->free_k = 11;
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 4);
  wizard->free_k = 12;
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 5);
  ASSERT_EQ(wizard->InstallTree->AllNodes.size(), 1u);
  EXPECT_EQ(wizard->InstallTree->AllNodes[0]->Info.ShortName, "Base");
  EXPECT_FALSE(wizard->InstallTree->AllNodes[0]->Info.Selected);  // to be installed
}

// A detour through the custom page must not shrink a full installation to the custom ticks.
TEST_F(WizardTest, FullAfterACustomDetourInstallsEverything) {
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  wizard->TypeInstRadioGroup.ItemIndex = 1;
  wizard->TypeInstRadioGroupClick();
  wizard->BtnNextClick();
  wizard->ComponentTreeMouseDown(wizard->ComponentTree.FindNumber(2), true);  // Tools off
  wizard->BtnPrevClick();
  wizard->TypeInstRadioGroup.ItemIndex = 0;
  wizard->TypeInstRadioGroupClick();
  wizard->free_k = 43;  // enough for Base alone, not for both
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 3) << "the space check must count every subsystem";
  wizard->free_k = 44;
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 5);
  EXPECT_EQ(wizard->InstallTree->AllNodes.size(), 2u);
}

// The "Required" figure of the add/delete page is the same on every visit.
TEST_F(WizardTest, AddDeleteRequiredSpaceIsTheSameOnASecondVisit) {
  MarkInstalled({"Base"});
  auto wizard = MakeWizard();
  wizard->BtnNextClick();  // 6
  wizard->BtnNextClick();  // 7
  ASSERT_EQ(wizard->Step, 7);
  EXPECT_EQ(wizard->InstalledSizeK, 11);
  const int tools = wizard->ComponentTree.FindNumber(2);
  wizard->ComponentTreeMouseDown(tools, true);  // add Tools
  EXPECT_EQ(wizard->Label15.Caption, "32 K");   // 43 - 11
  wizard->BtnPrevClick();
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 7);
  EXPECT_EQ(wizard->InstalledSizeK, 11);
  wizard->ComponentTreeMouseDown(wizard->ComponentTree.FindNumber(2), true);
  EXPECT_EQ(wizard->Label15.Caption, "32 K");
}

TEST_F(WizardTest, AddDeleteTreesHoldWhatChanges) {
  MarkInstalled({"Base"});
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->InstallPath, "C:\\Installed");  // from the registry, without backslash
  EXPECT_EQ(wizard->ProgramGroup, "Installed group");
  wizard->BtnNextClick();
  wizard->ComponentTreeMouseDown(wizard->ComponentTree.FindNumber(1), true);  // Base off
  wizard->ComponentTreeMouseDown(wizard->ComponentTree.FindNumber(2), true);  // Tools on
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 8);
  std::vector<std::string> added, removed;
  wizard->InstallTree->CollectUnselectedNames(added);
  wizard->UninstallTree->CollectUnselectedNames(removed);
  EXPECT_EQ(added, std::vector<std::string>{"Tools"});
  EXPECT_EQ(removed, std::vector<std::string>{"Base"});
  EXPECT_EQ(wizard->LastMemo, (std::vector<std::string>{"", "Добавляемые подсистемы:", "Tools",
                                                        "", "Удаляемые подсистемы:", "Base"}));
  // Back from the summary restores the installed state in the uninstall tree.
  wizard->BtnPrevClick();
  EXPECT_FALSE(wizard->InstallTree);
  ASSERT_EQ(wizard->UninstallTree->AllNodes.size(), 1u);
  EXPECT_TRUE(wizard->UninstallTree->AllNodes[0]->Info.Selected);
}

TEST_F(WizardTest, UninstallTreeHoldsEveryInstalledSubsystemToRemove) {
  MarkInstalled({"Tools"});
  vlm::Run().UninstallMode = true;
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->ActRadioGroup.ItemIndex = 1;
  wizard->ActRadioGroupClick();
  wizard->BtnNextClick();
  ASSERT_TRUE(wizard->started);
  EXPECT_EQ(wizard->Mode, kModeUninstall);
  ASSERT_EQ(wizard->UninstallTree->AllNodes.size(), 1u);
  EXPECT_EQ(wizard->UninstallTree->AllNodes[0]->Info.ShortName, "Tools");
  EXPECT_FALSE(wizard->UninstallTree->AllNodes[0]->Info.Selected);
}

struct DestCase {
  const char* name;
  const char* dir;
  bool only_new_dir;
  std::vector<int> answers;
  bool accepted;
  std::vector<std::string> questions;  // beginnings of the English texts, in order
};

class DestinationChecks : public WizardTest, public ::testing::WithParamInterface<DestCase> {};

TEST_P(DestinationChecks, ExistingDirectoriesAreQuestioned) {
  const DestCase& c = GetParam();
  machine.WriteFile("C:\\Data\\x.txt", "x");
  if (c.only_new_dir) WriteIdf("OnlyNewDir= 1 \r\n");
  auto wizard = MakeWizard();
  for (int answer : c.answers) boxes->answers.push_back(answer);
  EXPECT_EQ(wizard->CheckDestDir(c.dir), c.accepted);
  ASSERT_EQ(boxes->shown.size(), c.questions.size());
  for (size_t i = 0; i < c.questions.size(); ++i) {
    const Box& box = boxes->shown[i];
    EXPECT_EQ(box.english.rfind(c.questions[i], 0), 0u) << box.english;
    // Enter answers No where Yes destroys data (regression: Enter four times on C:\ would
    // have emptied the disk); the other boxes keep their first button.
    const bool destroys = box.english.rfind("The data in", 0) == 0 ||
                          box.english.rfind("Probably", 0) == 0;
    EXPECT_EQ(platform::DefaultButtonOf(box.flags), destroys ? platform::kIdNo
                                          : (box.flags & 0x0F) == platform::kMbYesNo ? platform::kIdYes
                                                                                      : platform::kIdOk)
        << box.english;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationChecks,
    ::testing::Values(
        DestCase{"Missing", "C:\\Nothing", false, {}, true, {}},
        DestCase{"ExistingYesYes", "C:\\Data", false, {6, 6}, true, {"Directory C:\\Data exists.", "The data in"}},
        DestCase{"ExistingNo", "C:\\Data", false, {7}, false, {"Directory C:\\Data exists."}},
        DestCase{"SecondNo", "C:\\Data", false, {6, 7}, false, {"Directory", "The data in"}},
        DestCase{"OnlyNewDir", "C:\\Data", true, {}, false, {"Folder C:\\Data already exists."}},
        DestCase{"RootWithBackslash", "C:\\", false, {6, 6, 7}, false, {"Directory", "The data", "Probably C:\\ directory"}},
        DestCase{"RootWithoutBackslash", "C:", false, {6, 6, 6}, true, {"Directory", "The data", "Probably C: directory"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardTest, ExistingProgramGroupInAnotherCaseIsAsked) {
  machine.WriteFile("C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Velmora\\a.lnk", "");
  WriteIdf("Program Group=VELMORA\\\r\n");
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 5);
  EXPECT_EQ(wizard->edFolder, "VELMORA");
  ASSERT_FALSE(wizard->FoldersListBox.empty());
  boxes->answers = {7};
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 5);
  EXPECT_TRUE(boxes->Showed("Program group VELMORA already exists"));
  boxes->answers = {6};
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 8);
}

TEST_F(WizardTest, ParamsKeysAndDefaults) {
  WriteIdf("Install type= 0 \r\nSetupType=1\r\nSystem path=D:\\Apps\\\r\nCompany URL=\r\n");
  auto wizard = MakeWizard();
  EXPECT_FALSE(vlm::Run().InstallTypeSet);
  EXPECT_EQ(vlm::Run().SetupType, 0) << "SetupType is not read when Install type is 0";
  EXPECT_EQ(wizard->InstallPath, "D:\\Apps");
  EXPECT_EQ(wizard->ProgramGroup, "Velmora");
  EXPECT_EQ(wizard->Label12.Caption, "");
  // Without InstallTypeSet no installation is looked for.
  MarkInstalled({"Base"});
  wizard->BtnNextClick();
  EXPECT_EQ(wizard->Step, 2);
}

// The continuation's temp.inf carries SetupType in its Params: creation reads it as any key.
TEST_F(WizardTest, SetupTypeIsReadAndABadNumberIgnored) {
  WriteIdf("SetupType= 1 \r\n");
  MakeWizard();
  EXPECT_EQ(vlm::Run().SetupType, 1);
  vlm::Run().SetupType = 0;
  WriteIdf("SetupType=one\r\n");
  MakeWizard();
  EXPECT_EQ(vlm::Run().SetupType, 0);
}

// The close box and Alt+F4 ended the run as a failure while Exit ended it as cancelled: a
// deployment tool read two outcomes for one choice.
TEST_F(WizardTest, TheCloseBoxIsTheSameChoiceAsExit) {
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->FormCloseQuery();
  EXPECT_TRUE(wizard->Closed);
  EXPECT_TRUE(wizard->Cancelled);
  EXPECT_TRUE(host.background_closed);
  // Once the wizard is gone (or the worker runs) a late close changes nothing.
  wizard->Cancelled = false;
  wizard->FormCloseQuery();
  EXPECT_FALSE(wizard->Cancelled);
}

// A click on a subsystem's name selected it without its description (the control's own
// change came before the click had moved the selection, and was lost); the keyboard's
// change showed it.
TEST_F(WizardTest, AClickInTheTreeShowsTheDescriptionOfTheItemUnderIt) {
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  wizard->TypeInstRadioGroup.ItemIndex = 1;
  wizard->TypeInstRadioGroupClick();
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 4);
  const int base = wizard->ComponentTree.FindNumber(1);
  const int tools = wizard->ComponentTree.FindNumber(2);
  wizard->ComponentTreeChange(base);
  EXPECT_EQ(wizard->DescrMemo, std::vector<std::string>{"The base"});
  wizard->ComponentTreeMouseDown(tools, false);
  EXPECT_EQ(wizard->ComponentTreeSelected, tools);
  EXPECT_EQ(wizard->DescrMemo, std::vector<std::string>{"The tools"});
  // A click on the icon selects and toggles alike.
  wizard->ComponentTreeMouseDown(base, true);
  EXPECT_EQ(wizard->DescrMemo, std::vector<std::string>{"The base"});
  EXPECT_FALSE(wizard->ComponentTree.Items[base].Node->Info.Selected);
}

TEST_F(WizardTest, NetworkWorkingDirectoryEndsTheRun) {
  auto wizard = MakeWizard();
  wizard->WorkingDrive.clear();
  wizard->BtnNextClick();
  EXPECT_TRUE(boxes->Showed("Network disk must be mapped"));
  EXPECT_TRUE(wizard->Closed);
  EXPECT_TRUE(host.background_closed);
}

TEST_F(WizardTest, EmptyDestinationBoxIsAnError) {
  auto wizard = MakeWizard();
  wizard->EditSelDir = "D:\\Dest\\";
  wizard->EditSelDirExit();
  EXPECT_EQ(wizard->InstallPath, "D:\\Dest");
  wizard->EditSelDir.clear();
  wizard->EditSelDirExit();
  EXPECT_EQ(wizard->InstallPath, "D:\\Dest");
  EXPECT_EQ(host.errors, std::vector<std::string>{"Не указан каталог!"});
}

// A click on Next takes the boxes' texts first; with the destination box empty it never
// happens: the wizard complains and stays on the type page.
TEST_F(WizardTest, NextTakesTheBoxesTextsAndAnEmptyDestinationStopsIt) {
  auto wizard = MakeWizard();
  wizard->BtnNextClick();
  wizard->BtnNextClick();
  ASSERT_EQ(wizard->Step, 3);
  wizard->NextClicked("", "ignored here");
  EXPECT_EQ(wizard->Step, 3);
  EXPECT_EQ(host.errors, std::vector<std::string>{"Не указан каталог!"});
  wizard->NextClicked("C:\\Dest\\", "");
  EXPECT_EQ(wizard->InstallPath, "C:\\Dest");
  ASSERT_EQ(wizard->Step, 5);
  wizard->NextClicked("", "My Group");
  EXPECT_EQ(wizard->ProgramGroup, "My Group");
  EXPECT_EQ(wizard->Step, 8);
}

TEST_F(WizardTest, FinalMessageByModeAndResult) {
  auto wizard = MakeWizard();
  const struct {
    int32_t mode;
    bool completed;
    const char* english;
  } cases[] = {{0, true, "Installation is completed"}, {1, false, "Add/Delete subsystems was not completed"},
               {2, true, "Installation is completed"}, {2, false, "Installation was interrupted"}};
  for (const auto& c : cases) {
    boxes->shown.clear();
    wizard->Mode = c.mode;
    wizard->Completed = c.completed;
    wizard->ShowFinalMessage();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].english, c.english);
  }
  boxes->shown.clear();
  vlm::Run().NeedReboot = true;
  wizard->ShowFinalMessage();
  EXPECT_TRUE(boxes->shown.empty());
}

}  // namespace
}  // namespace vlm::testing
