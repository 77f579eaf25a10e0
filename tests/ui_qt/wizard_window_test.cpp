// The wizard's window driven like a user: full and custom installations through to the
// installed files, the subsystem tree's icons, Back and Next, Cancel while the worker runs,
// and the questions of the destination checks answered through the message-box seam.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "setup/ui/qt/check_images.h"
#include "setup/ui/qt/inst_proc_window.h"
#include "tests/ui_qt/gui_fixture.h"

namespace vlm::testing {
namespace {

// An upper bound in milliseconds, not a delay: the wait ends as soon as the wizard reports that it
// has closed.
constexpr int kInstallTimeoutMs = 30000;

// One language's expected texts. FullInstallation compares them all, summary_first only as the
// start of the summary; TreeClicks uses the same rows but reads only the english flag.
struct Language {
  bool english;
  const char* agree;
  const char* full_item;
  const char* install;
  const char* summary_first;
  const char* completed;
};

// The suites name their cases by the english flag, so a further row with a flag already present
// would give two tests the same name, which GoogleTest refuses.
const Language kLanguages[] = {
    {false, "Согласен", "Полная (0M)", "Установить", "Тип установки:", "Инсталляция завершена"},
    {true, "I Agree", "Full (0M)", "Install", "Installation type:", "Installation is completed"},
};

class WizardWindow : public GuiTest {
 protected:
  // Call it on a page where Next starts the work: the summary, or the action page with
  // ActUninstall chosen. It returns false on timeout, and callers assert on that because their
  // later checks read the finished state.
  bool InstallAndWait() {
    Click("BtnNext");
    // qWaitFor keeps processing Qt events while it polls, so windows opened during the work can
    // still be served; a plain sleep would block them.
    return QTest::qWaitFor([&] { return wizard->Closed; }, kInstallTimeoutMs);
  }
  // The host directory standing for the default destination. It is fixed and does not follow
  // wizard->InstallPath, so it suits only runs that keep the default.
  std::string Installed() { return machine.Host("C:\\Velmora"); }
};

class FullInstallation : public WizardWindow, public ::testing::WithParamInterface<Language> {};

// Walks the path of a full installation, pgFirst, pgLicense, pgTypeInst, pgProgGrp, pgLast,
// checking each page before the next click. The component selection is not on this path; its
// screenshot, number 4, is taken in TreeClicks.
TEST_P(FullInstallation, EveryPageInTurnEndsWithTheFilesInstalled) {
  {
    const Language& lang = GetParam();
    // The lines end in CR LF, the last one too; the memo is expected to show a bare LF between
    // them and nothing after the last.
    WriteFileBytes(medium + "/licence.txt", "Licence line one\r\nLicence line two\r\n");
    Open(lang.english);
    EXPECT_EQ(Page(), "pgFirst");
    EXPECT_FALSE(Find("BtnPrev")->isVisible());
    EXPECT_NE(Text("Label1").find("Velmora test !"), std::string::npos) << Text("Label1");
    SaveScreenshot(*front->BackgroundWindow(), prefix + "0-background");
    Shot("1-welcome");

    Click("BtnNext");
    EXPECT_EQ(Page(), "pgLicense");
    EXPECT_EQ(Text("BtnNext"), lang.agree);
    EXPECT_EQ(Text("LicenseMemo"), "Licence line one\nLicence line two");
    Shot("2-licence");

    Click("BtnNext");
    EXPECT_EQ(Page(), "pgTypeInst");
    EXPECT_EQ(Text("TypeInstFull"), lang.full_item);
    EXPECT_EQ(Text("EditSelDir"), "C:\\Velmora");
    EXPECT_TRUE(Find("BtnPrev")->isVisible());
    Shot("3-type");

    Click("BtnNext");
    EXPECT_EQ(Page(), "pgProgGrp");
    EXPECT_EQ(Text("edFolder"), "Velmora");
    Shot("5-group");

    Click("BtnNext");
    EXPECT_EQ(Page(), "pgLast");
    EXPECT_EQ(Text("BtnNext"), lang.install);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins with"
    // and anything else is npos.
    EXPECT_EQ(Text("LastMemo").rfind(lang.summary_first, 0), 0u) << Text("LastMemo");
    Shot("8-summary");

    ASSERT_TRUE(InstallAndWait());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_TRUE(front->BackgroundClosed());
    EXPECT_TRUE(wizard->Completed);
    // Stops here when no box was shown, since back() on an empty list is undefined.
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), lang.completed);
    for (const char* file : {"base.dat", "viewer.dat", "editor.dat"}) {
      EXPECT_TRUE(HasFile(Installed(), file)) << file;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, FullInstallation, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return info.param.english ? "English" : "Russian"; });

struct LaterRun {
  bool english;
  const char* change_done;
  const char* uninstall_done;
};

class ChangeAndUninstall : public WizardWindow, public ::testing::WithParamInterface<LaterRun> {};

// A second and a third run over the installed system: remove one subsystem, then everything.
TEST_P(ChangeAndUninstall, LaterRunsRemoveWhatIsUnticked) {
  const LaterRun& run = GetParam();
  Open(run.english);
  // Four clicks lead from pgFirst over pgLicense, pgTypeInst and pgProgGrp to pgLast; the fifth,
  // inside InstallAndWait, starts the installation.
  for (int i = 0; i < 4; ++i) Click("BtnNext");
  ASSERT_TRUE(InstallAndWait());
  ASSERT_TRUE(HasFile(Installed(), "editor.dat"));
  CloseRun();

  Open(run.english);
  Click("BtnNext");
  // The same first click led to pgLicense in the first run. Now the system is already installed,
  // so the wizard asks what to do with it.
  ASSERT_EQ(Page(), "pgAction");
  EXPECT_TRUE(Find("ActRadioGroup")->isVisible());
  EXPECT_FALSE(Find("UninstallLabel")->isVisible());
  Shot("6-action");
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgSelComp");
  // Nothing has been changed in the tree yet, so no space is required; in a first installation the
  // same label starts above zero.
  EXPECT_EQ(Text("Label15"), "0 K");
  auto* tree = Find<qt::TComponentTreeView>("ComponentTree");
  // Editor sits below Tools, so the search has to be recursive. value(0) yields a null pointer for
  // an empty result, which the assertion after it catches.
  QTreeWidgetItem* editor =
      tree->findItems(QStringLiteral("Editor"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
  ASSERT_NE(editor, nullptr);
  // Item views take mouse events on their viewport, and the position is relative to it. The click
  // must hit the check image, because one on the name only selects.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->IconRect(editor).center());
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgLast");
  // In a change run the summary names the subsystem being removed, while the summary of a first
  // custom installation leaves an unticked one out.
  EXPECT_NE(Text("LastMemo").find("Editor"), std::string::npos) << Text("LastMemo");
  Shot("8-change-summary");
  ASSERT_TRUE(InstallAndWait());
  EXPECT_EQ(BoxTexts().back(), run.change_done);
  EXPECT_FALSE(HasFile(Installed(), "editor.dat"));
  EXPECT_TRUE(HasFile(Installed(), "base.dat"));
  CloseRun();

  Open(run.english);
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgAction");
  // Uninstalling has no selection or summary page in between: the Next click inside InstallAndWait
  // starts it straight from pgAction.
  ClickRadio("ActUninstall");
  ASSERT_TRUE(InstallAndWait());
  EXPECT_EQ(BoxTexts().back(), run.uninstall_done);
  EXPECT_FALSE(HasFile(Installed(), "base.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ChangeAndUninstall,
    ::testing::Values(LaterRun{false, "Добавление/удаление подсистем завершено", "Деинсталляция завершена"},
                      LaterRun{true, "Add/Delete subsystems is completed", "Installation is completed"}),
    [](const auto& info) { return info.param.english ? "English" : "Russian"; });

// The check image a tree item shows, by comparing pixels with the four images.
int ImageOf(QTreeWidgetItem* item) {
  // Both sides are rendered through the same 16 by 16 pixmap call, since images of different sizes
  // would never compare equal.
  const QImage shown = item->icon(0).pixmap(16, 16).toImage();
  // In the expectations below, 0 is a ticked subsystem, 1 the grey tick of a partly chosen parent
  // and 2 an unticked one.
  for (int i = 0; i < 4; ++i) {
    if (qt::CheckImage(i).pixmap(16, 16).toImage() == shown) return i;
  }
  // No expectation uses -1, so an unknown image fails the comparison instead of passing for a real
  // state.
  return -1;
}

class TreePage : public WizardWindow {
 protected:
  // Leaves the wizard on pgSelComp with tree set, which the other helpers need. It returns void
  // because ASSERT_EQ can be used only in such functions.
  void OpenSelection(bool english) {
    Open(english);
    Click("BtnNext");
    Click("BtnNext");
    // The choice has to be made before Next, which goes to pgSelComp for a custom installation and
    // straight to pgProgGrp for a full one.
    ClickRadio("TypeInstCustom");
    Click("BtnNext");
    ASSERT_EQ(Page(), "pgSelComp");
    tree = Find<qt::TComponentTreeView>("ComponentTree");
  }
  // Looks the item up anew on each call, so no test holds an item pointer while the tree is
  // refilled. A missing or repeated name is reported as a failure.
  QTreeWidgetItem* Item(const char* name) {
    auto found = tree->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_EQ(found.size(), 1) << name;
    return found.value(0);
  }
  void ClickIcon(const char* name) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->IconRect(Item(name)).center());
  }
  // Aims 12 pixels right of the image at mid-height of the row, so that the click lands on the
  // name and misses the image.
  void ClickText(const char* name, Qt::MouseButton button = Qt::LeftButton) {
    QTreeWidgetItem* item = Item(name);
    const QRect icon = tree->IconRect(item);
    QTest::mouseClick(tree->viewport(), button, {},
                      QPoint(icon.right() + 12, tree->visualItemRect(item).center().y()));
  }
  // stoi reads the leading digits and stops at the blank, so "120 K" gives 120; a label without a
  // leading number throws and fails the test.
  int Required() { return std::stoi(Text("Label15")); }
  // The order is fixed: Base, Tools, then the two parts of Tools. {0, 1, 2, 0} thus means Viewer
  // is off, Editor is on and Tools is partly chosen.
  std::vector<int> Images() {
    return {ImageOf(Item("Base")), ImageOf(Item("Tools")), ImageOf(Item("Viewer")),
            ImageOf(Item("Editor"))};
  }

  // Null until OpenSelection or the test itself looks the tree up; the click and image helpers use
  // it unchecked.
  qt::TComponentTreeView* tree = nullptr;
};

class TreeClicks : public TreePage, public ::testing::WithParamInterface<Language> {};

// Follows the images and the required size together, each click starting from the state the one
// before it left. The sizes must order strictly: Base alone, then Base with one part of Tools,
// then everything.
TEST_P(TreeClicks, IconClicksToggleWithPropagationAndUpdateRequired) {
  {
    const Language& lang = GetParam();
    OpenSelection(lang.english);
    EXPECT_EQ(Images(), (std::vector<int>{0, 0, 0, 0}));
    const int all = Required();
    EXPECT_GT(all, 0);
    EXPECT_NE(Text("Label14").find(" K"), std::string::npos);

    // A click on the name selects and describes, and toggles nothing; a right click too.
    ClickText("Tools");
    EXPECT_EQ(tree->currentItem(), Item("Tools"));
    EXPECT_EQ(Text("DescrMemo"), "The tools");
    ClickText("Base", Qt::RightButton);
    EXPECT_EQ(tree->currentItem(), Item("Base"));
    EXPECT_EQ(Text("DescrMemo"), "The base");
    EXPECT_EQ(Images(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Required(), all);

    ClickIcon("Viewer");  // a part off: its parent shows the grey tick
    EXPECT_EQ(Images(), (std::vector<int>{0, 1, 2, 0}));
    const int without_viewer = Required();
    EXPECT_LT(without_viewer, all);
    Shot("4-selection");

    ClickIcon("Tools");  // the parent off takes its parts with it
    EXPECT_EQ(Images(), (std::vector<int>{0, 2, 2, 2}));
    const int base_only = Required();
    EXPECT_LT(base_only, without_viewer);

    ClickIcon("Viewer");  // a part on brings its parent back, partly chosen
    EXPECT_EQ(Images(), (std::vector<int>{0, 1, 0, 2}));
    EXPECT_GT(Required(), base_only);
    // Editor is still off, so the size has to stay below the full one even though Tools is back.
    EXPECT_LT(Required(), all);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TreeClicks, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return info.param.english ? "English" : "Russian"; });

// Without a mouse: the arrows move through the subsystems, Space toggles the current one as a
// click on its image does.
TEST_F(TreePage, SpaceTogglesTheCurrentSubsystem) {
  OpenSelection(true);
  const int all = Required();
  // Makes Tools the current item without toggling it, which gives the arrow key a known place to
  // start from.
  ClickText("Tools");
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(tree->currentItem(), Item("Viewer"));
  EXPECT_EQ(Text("DescrMemo"), "The viewer");
  EXPECT_EQ(Images(), (std::vector<int>{0, 0, 0, 0}));
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(Images(), (std::vector<int>{0, 1, 2, 0}));
  EXPECT_LT(Required(), all);
  EXPECT_EQ(tree->currentItem(), Item("Viewer")) << "the toggle keeps the place";
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(Images(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(Required(), all);
}

TEST_F(TreePage, CustomInstallationInstallsOnlyTheTickedSubsystems) {
  OpenSelection(false);
  // Everything starts ticked, so this one click leaves Editor as the only subsystem out.
  ClickIcon("Editor");
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgProgGrp");
  // The view hands what is typed to the wizard before Next is handled.
  auto* folder = Find<QLineEdit>("edFolder");
  // The box already holds a default name, and the typed text has to replace it, not join it.
  folder->clear();
  Type(folder, QStringLiteral("Моя группа"));
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgLast");
  EXPECT_EQ(wizard->ProgramGroup, "Моя группа");
  const std::string summary = Text("LastMemo");
  EXPECT_NE(summary.find("Выбранные подсистемы:"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Viewer"), std::string::npos);
  EXPECT_EQ(summary.find("Editor"), std::string::npos);
  // What VLM_SAVEANSWERS writes for this run.
  EXPECT_EQ(wizard->Choices["Type"], "custom");
  // Tools, though only partly chosen, still counts as chosen beside Base and Viewer, hence three
  // numbers.
  EXPECT_EQ(wizard->Choices["Components"], "1,2,3");
  EXPECT_EQ(wizard->Choices["ProgramGroup"], "Моя группа");
  ASSERT_TRUE(InstallAndWait());
  EXPECT_TRUE(wizard->Completed);
  EXPECT_TRUE(HasFile(Installed(), "base.dat"));
  EXPECT_TRUE(HasFile(Installed(), "viewer.dat"));
  EXPECT_FALSE(HasFile(Installed(), "editor.dat"));
}

TEST_F(TreePage, BackAndNextWalkThePagesAndRefillTheTree) {
  Open(false);
  Click("BtnNext");
  EXPECT_EQ(Page(), "pgLicense");
  EXPECT_FALSE(Find("BtnPrev")->isVisible());
  Click("BtnNext");
  EXPECT_EQ(Page(), "pgTypeInst");
  Click("BtnPrev");
  EXPECT_EQ(Page(), "pgLicense");
  Click("BtnNext");
  ClickRadio("TypeInstCustom");
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgSelComp");
  // This test reaches the page by its own route, without OpenSelection, so it must set tree before
  // using the helpers.
  tree = Find<qt::TComponentTreeView>("ComponentTree");
  ClickIcon("Base");
  EXPECT_EQ(ImageOf(Item("Base")), 2);
  Click("BtnPrev");
  EXPECT_EQ(Page(), "pgTypeInst");
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgSelComp");
  EXPECT_EQ(Images(), (std::vector<int>{0, 0, 0, 0})) << "the earlier ticks are lost";
  Click("BtnNext");
  EXPECT_EQ(Page(), "pgProgGrp");
  Click("BtnPrev");
  EXPECT_EQ(Page(), "pgSelComp");
  Click("BtnPrev");
  ClickRadio("TypeInstFull");
  Click("BtnNext");
  EXPECT_EQ(Page(), "pgProgGrp") << "a full installation skips the selection";
  // Back follows the path actually taken: the selection was skipped on the way forward, so it is
  // skipped on the way back too.
  Click("BtnPrev");
  EXPECT_EQ(Page(), "pgTypeInst");
  Click("BtnExit");
  EXPECT_TRUE(wizard->Closed);
  // Leaving by BtnExit before the summary closes the wizard without the worker ever having
  // started.
  EXPECT_FALSE(wizard->WorkerStarted);
  EXPECT_TRUE(front->BackgroundClosed());
  EXPECT_FALSE(Window().isVisible());
}

// Cancel is clicked while the worker waits for the same-named file report, so that the
// worker is certainly running and has installed nothing yet.
struct CancelCase {
  // kIdYes confirms the cancel and nothing is installed; kIdNo lets the worker go on to the end.
  int answer;
  bool english;
  const char* report_start;
  const char* caption;
  const char* question_start;
  const char* final_box;
};

class CancelWhileRunning : public WizardWindow, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelWhileRunning, AnswerDecidesWhetherTheInstallationStops) {
  const CancelCase& c = GetParam();
  // The file that CHECKFILE below asks for; the expected report names exactly this path.
  machine.WriteFile("C:\\WINDOWS\\found.dll", "same name");
  Open(c.english, "", "CHECKFILE=found.dll\r\n");
  for (int i = 0; i < 4; ++i) Click("BtnNext");
  ASSERT_EQ(Page(), "pgLast");
  // Queued before the work starts, because the question comes up inside the callback below, when
  // Cancel is clicked.
  boxes.QueueAnswer(c.answer);
  std::string progress_caption;
  std::string report;
  // Registered before InstallAndWait, whose event processing lets it run. It captures locals by
  // reference and copies texts out, as the checks come after the wizard has closed.
  WhenShown("SearchForm", [&](QWidget& form) {
    report = form.findChild<QPlainTextEdit*>("Memo1")->toPlainText().toStdString();
    SaveScreenshot(form, prefix + "search-form");
    qt::TInstProcWindow* progress = front->ProgressWindow();
    ASSERT_NE(progress, nullptr);
    progress_caption = progress->windowTitle().toStdString();
    SaveScreenshot(*progress, prefix + "progress");
    // Cancel must come before Button1: closing the report lets the worker continue, and it could
    // then install files before the question is answered.
    progress->findChild<QPushButton*>("BtnCancel")->click();
    form.findChild<QPushButton*>("Button1")->click();
  });
  ASSERT_TRUE(InstallAndWait());
  EXPECT_EQ(progress_caption, c.caption);
  EXPECT_EQ(report.rfind(c.report_start, 0), 0u) << report;
  const auto texts = BoxTexts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind(c.question_start, 0), 0u) << texts[0];
  EXPECT_EQ(boxes.shown()[0].flags, platform::kMbTaskModal | platform::kMbYesNo);
  EXPECT_EQ(texts.back(), c.final_box);
  // Holds in both directions: base.dat must be there after No and must be absent after Yes.
  EXPECT_EQ(HasFile(Installed(), "base.dat"), c.answer == platform::kIdNo);
}

INSTANTIATE_TEST_SUITE_P(
    YesAndNo, CancelWhileRunning,
    ::testing::Values(CancelCase{platform::kIdYes, true, "The file is retreived C:\\WINDOWS\\found.dll\n",
                                 "Installation of system Velmora test",
                                 "Installation is not complete.\r\nThe system will be installed uncorrectly.",
                                 "Installation was interrupted"},
                      CancelCase{platform::kIdNo, false, "Найден файл C:\\WINDOWS\\found.dll\n",
                                 "Установка системы Velmora test",
                                 "Установка не закончена.\r\nСистема будет установлена некорректно.",
                                 "Инсталляция завершена"}),
    [](const auto& info) { return info.param.answer == platform::kIdYes ? "YesInEnglish" : "NoInRussian"; });

TEST_F(WizardWindow, DestinationChecksAskThroughTheBoxesAndEmptyBoxIsRefused) {
  // Writing a file there makes the default destination exist, which is what brings up the
  // question.
  machine.WriteFile("C:\\Velmora\\old.txt", "old");
  Open(false);
  Click("BtnNext");
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgTypeInst");

  // Answers only the first box. No keeps the wizard on the page, so the next attempts start from
  // the same place.
  boxes.QueueAnswer(platform::kIdNo);
  Click("BtnNext");
  EXPECT_EQ(Page(), "pgTypeInst");
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "Директория C:\\Velmora уже существует.\r\n Продолжить?");
  EXPECT_EQ(boxes.shown()[0].title, "");
  EXPECT_EQ(boxes.shown()[0].flags, platform::kMbTaskModal | platform::kMbYesNo);

  auto* edit = Find<QLineEdit>("EditSelDir");
  edit->clear();
  Click("BtnNext");
  EXPECT_EQ(Page(), "pgTypeInst");
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[1], "Не указан каталог!");
  // The mask keeps only the icon bits of the message-box flags, so buttons and modality do not
  // matter here.
  EXPECT_EQ(boxes.shown()[1].flags & 0xF0, platform::kMbIconError);

  // A typed directory is taken when a button is clicked, without leaving the box first;
  // Back keeps it for the return to the page.
  Type(edit, QStringLiteral("C:\\Новая\\"));
  Click("BtnPrev");
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgTypeInst");
  // The closing backslash that was typed is gone: "C:\Новая\" comes back as "C:\Новая".
  EXPECT_EQ(Text("EditSelDir"), "C:\\Новая");
  Click("BtnNext");
  EXPECT_EQ(Page(), "pgProgGrp");
  EXPECT_EQ(wizard->InstallPath, "C:\\Новая");
}

}  // namespace
}  // namespace vlm::testing

int main(int argc, char** argv) {
  // Offscreen unless a display platform is asked for (QT_QPA_PLATFORM=xcb under Xvfb to keep
  // screenshots); test discovery at build time runs this without any display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform variable is read when the application object is constructed, so it has to be set
  // before this line. The object must also exist before any widget and outlive the whole test run.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
