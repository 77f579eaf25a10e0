// The windows' title bars and the background's close. A window manager adds its own buttons
// to a frame it draws (openbox put minimise and maximise on every window of setup and a close
// box on the background), so each window draws its caption with exactly the buttons it has;
// closing the background ended nothing and left the wizard alone on the desktop.
#include <QCheckBox>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "platform/qt/qt_message_box.h"
#include "platform/qt/window_frame.h"
#include "setup/ui/dir_select_dlg.h"
#include "setup/ui/inst_proc.h"
#include "setup/ui/qt/dir_select_window.h"
#include "setup/ui/qt/inst_proc_window.h"
#include "setup/ui/qt/search_form.h"
#include "tests/ui_qt/gui_fixture.h"

namespace vlm::testing {
namespace {

using platform::TWindowFrame;

class IdleSource : public ProgressSource {
 public:
  void ReadProgress(int32_t& p, std::string& c) override {
    p = 0;
    c.clear();
  }
  void PauseWorker() override {}
  void ResumeWorker() override {}
  void RequestCancel() override {}
  bool LibrariesAsking() override { return false; }
  void SuspendLibraries() override {}
  void ResumeLibraries() override {}
};

// Frameless for the window manager, with a drawn caption and only the buttons the window has.
void ExpectFrame(QWidget& window, bool close_box, const char* what) {
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint) << what;
  TWindowFrame* frame = TWindowFrame::Of(&window);
  ASSERT_NE(frame, nullptr) << what;
  EXPECT_EQ(frame->HasCloseBox(), close_box) << what;
  EXPECT_EQ(frame->CloseBoxRect().isEmpty(), !close_box) << what;
  EXPECT_GT(frame->TitleHeight(), 10) << what;
  EXPECT_EQ(frame->geometry(), window.rect()) << what;
  // Nothing of the window's own lies under the caption.
  if (window.layout()) window.layout()->activate();
  for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child == frame || child->isWindow() || !child->isVisibleTo(&window)) continue;
    EXPECT_GE(child->y(), frame->TitleRect().bottom()) << what << " " << child->objectName().toStdString();
  }
}

using WindowFrames = GuiTest;

TEST_F(WindowFrames, EachWindowHasTheButtonsOfItsDefinition) {
  Open(false);
  ExpectFrame(Window(), true, "wizard");
  EXPECT_EQ(Window().size(), QSize(490 + 2 * TWindowFrame::kBorder,
                                    311 + 2 * TWindowFrame::kBorder +
                                        TWindowFrame::Of(&Window())->TitleHeight()))
      << "the client area keeps its size";
  qt::TBackGrndWindow* background = front->BackgroundWindow();
  ExpectFrame(*background, false, "background");
  EXPECT_TRUE(background->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_FALSE(background->isEnabled()) << "the background takes no input";
  EXPECT_GE(background->findChild<QWidget*>("BackImage")->y(),
            TWindowFrame::Of(background)->TitleRect().bottom());

  IdleSource source;
  front->CreateProgress(source);
  ExpectFrame(*front->ProgressWindow(), true, "progress window");
  front->FreeProgress();

  TDirSelectDlg dialog;
  qt::TDirSelectWindow directory(dialog);
  ExpectFrame(directory, false, "directory dialog");
  qt::TSearchForm report("report", false);
  ExpectFrame(report, false, "same-named file report");

  struct BoxCase {
    uint32_t flags;
    bool close_box;
  } boxes_cases[] = {{platform::kMbOk, true},
                     {platform::kMbTaskModal | platform::kMbIconError, true},
                     {platform::kMbYesNo, false},
                     {0x2, false},
                     {0x3, true}};
  for (const BoxCase& c : boxes_cases) {
    std::unique_ptr<QMessageBox> box(platform::CreateMessageBoxDialog(
        "text", "", c.flags, platform::BoxLanguage::kRussian));
    ExpectFrame(*box, c.close_box, "box");
    EXPECT_EQ(box->windowTitle(), QStringLiteral(" ")) << "an empty title stays empty";
  }
}

TEST_F(WindowFrames, CloseBoxClosesTheWizardAndTheCaptionShowsItsTitle) {
  Open(true);
  TWindowFrame* frame = TWindowFrame::Of(&Window());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Window().windowTitle().toStdString().rfind("Installation of system", 0), 0u)
      << Window().windowTitle().toStdString();
  QTest::mouseClick(frame, Qt::LeftButton, {}, frame->TitleRect().center());
  EXPECT_FALSE(wizard->Closed) << "the caption itself closes nothing";
  QTest::mouseClick(frame, Qt::LeftButton, {}, frame->CloseBoxRect().center());
  EXPECT_TRUE(wizard->Closed);
  EXPECT_TRUE(front->BackgroundClosed());
}

TEST_F(WindowFrames, ClosingTheBackgroundEndsTheRunAsCancelled) {
  Open(false);
  front->BackgroundWindow()->close();
  EXPECT_TRUE(wizard->Closed);
  EXPECT_TRUE(wizard->Cancelled);
  EXPECT_FALSE(wizard->WorkerStarted);
  EXPECT_TRUE(front->BackgroundClosed());
  EXPECT_FALSE(Window().isVisible());
}

// Closed while the worker runs (held by the same-named file report), the installation stops
// at its next checkpoint and the run ends cancelled, with nothing installed.
TEST_F(WindowFrames, ClosingTheBackgroundCancelsARunningInstallation) {
  machine.WriteFile("C:\\WINDOWS\\found.dll", "same name");
  Open(false, "", "CHECKFILE=found.dll\r\n");
  for (int i = 0; i < 4; ++i) Click("BtnNext");
  ASSERT_EQ(Page(), "pgLast");
  WhenShown("SearchForm", [&](QWidget& form) {
    front->BackgroundWindow()->close();
    EXPECT_FALSE(front->BackgroundClosed()) << "the run ends when the worker has stopped";
    form.findChild<QPushButton*>("Button1")->click();
  });
  Click("BtnNext");
  ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->Closed; }, 20000));
  EXPECT_TRUE(wizard->WorkerStarted);
  EXPECT_TRUE(wizard->Cancelled);
  EXPECT_FALSE(wizard->Completed);
  EXPECT_TRUE(front->BackgroundClosed());
  ASSERT_FALSE(BoxTexts().empty());
  EXPECT_EQ(BoxTexts().back(), "Установка была прервана");
}

}  // namespace
}  // namespace vlm::testing
