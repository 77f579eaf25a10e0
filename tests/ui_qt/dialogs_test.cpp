// The smaller windows: the directory dialog from Browse (with a drive that cannot be read),
// the same-named file report's three answers, the progress window's timer, Cancel and close
// box over a scripted source, the URL label and the handler of escaped exceptions.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/drives.h"
#include "platform/emulated/machine.h"
#include "platform/errors.h"
#include "setup/ui/inst_proc.h"
#include "setup/ui/qt/back_grnd_window.h"
#include "setup/ui/qt/inst_proc_window.h"
#include "tests/ui_qt/gui_fixture.h"

namespace vlm::testing {
namespace {

using Dialogs = GuiTest;

TEST_F(Dialogs, BrowsePicksAFolderAndRestoresTheWorkingDirectory) {
  platform::Drive empty_drive;
  empty_drive.letter = 'E';
  empty_drive.host_root = machine.Scratch("no-medium") + "/gone";
  empty_drive.type = platform::DriveType::kRemovable;
  ASSERT_TRUE(platform::Machine::Current().AddDrive(empty_drive));
  Open(false);
  Click("BtnNext");
  Click("BtnNext");
  ASSERT_EQ(Page(), "pgTypeInst");

  std::string caption, list_after_error;
  WhenShown("DirSelectDlg", [&](QWidget& dialog) {
    caption = dialog.windowTitle().toStdString();
    auto* drives = dialog.findChild<QComboBox*>("DriveComboBox1");
    auto* list = dialog.findChild<QListWidget*>("DirectoryListBox1");
    const QString before = list->currentItem()->text();
    drives->setCurrentIndex(drives->findText(QStringLiteral("e:"), Qt::MatchStartsWith));
    list_after_error = list->currentItem()->text() == before ? "unchanged" : "moved";
    drives->setCurrentIndex(drives->findText(QStringLiteral("c:"), Qt::MatchStartsWith));
    auto found = list->findItems(QStringLiteral("WINDOWS"), Qt::MatchEndsWith);
    ASSERT_EQ(found.size(), 1);
    list->setCurrentItem(found[0]);
    QTest::keyClick(list, Qt::Key_Return);
    SaveScreenshot(dialog, "ru-dir-select");
    QTest::mouseClick(dialog.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  });
  Click("BtnSelDir");
  EXPECT_EQ(caption, "Выбор каталога");
  EXPECT_EQ(list_after_error, "unchanged");
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "Ошибка чтения диска e:");
  EXPECT_EQ(boxes.shown()[0].flags, 0u);
  EXPECT_EQ(Text("EditSelDir"), "C:\\WINDOWS");
  EXPECT_EQ(wizard->InstallPath, "C:\\WINDOWS");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(medium));

  WhenShown("DirSelectDlg", [](QWidget& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("Button2"), Qt::LeftButton);
  });
  Click("BtnSelDir");
  EXPECT_EQ(wizard->InstallPath, "C:\\WINDOWS") << "Cancel keeps the destination";
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(medium));
}

// Asked for a missing file, the dialog names it above the list, and everything below the line
// stays inside the window; the destination's choice has no such line.
TEST_F(Dialogs, DirectoryDialogNamesTheFileItLooksFor) {
  struct Case {
    const char* file;
    const char* prompt;  // nullptr: no line
  };
  const Case cases[] = {
      {"vlmrt.dll", "Укажите каталог, в котором находится файл vlmrt.dll"},
      {"", nullptr},
  };
  Open(false);
  for (const Case& c : cases) {
    bool has_line = false, above = false, inside = false;
    std::string text;
    WhenShown("DirSelectDlg", [&](QWidget& dialog) {
      auto* line = dialog.findChild<QLabel*>("DirPrompt");
      auto* list = dialog.findChild<QListWidget*>("DirectoryListBox1");
      auto* cancel = dialog.findChild<QPushButton*>("Button2");
      has_line = line != nullptr && line->isVisible();
      if (has_line) {
        text = line->text().toStdString();
        above = line->geometry().bottom() < list->geometry().top();
      }
      inside = dialog.rect().contains(cancel->geometry());
      if (has_line) SaveScreenshot(dialog, "ru-dir-select-file");
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    std::string directory = "C:\\";
    EXPECT_EQ(front->ChooseDirectory(directory, c.file), platform::kIdCancel);
    EXPECT_EQ(has_line, c.prompt != nullptr) << c.file;
    if (c.prompt) {
      EXPECT_EQ(text, c.prompt);
      EXPECT_TRUE(above) << "the line lies above the list";
    }
    EXPECT_TRUE(inside) << c.file << ": the buttons stay inside the window";
  }
}

TEST_F(Dialogs, SameNamedFileReportGivesItsThreeAnswers) {
  struct Case {
    bool english;
    const char* button;
    bool tick;
    int result;
    const char* continue_text;
  };
  const Case cases[] = {
      {false, "Button1", false, 6, "Продолжить инсталляцию"},
      {false, "Button1", true, 1, "Продолжить инсталляцию"},
      {true, "Button2", false, 2, "Continue installation"},
      {true, "Button2", true, 2, "Continue installation"},
  };
  Open(false);
  for (const Case& c : cases) {
    vlm::Run().Language = c.english ? 1 : 0;
    std::string shown, go_on;
    WhenShown("SearchForm", [&](QWidget& form) {
      shown = form.findChild<QPlainTextEdit*>("Memo1")->toPlainText().toStdString();
      go_on = form.findChild<QPushButton*>("Button1")->text().toStdString();
      if (c.tick) form.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
      QTest::mouseClick(form.findChild<QPushButton*>(c.button), Qt::LeftButton);
    });
    const int result = front->SameNamedFileReport("Найден файл X\r\nДата",
                                                  "The file is retreived X\r\nDate");
    EXPECT_EQ(result, c.result) << c.button << c.tick;
    EXPECT_EQ(shown, c.english ? "The file is retreived X\nDate" : "Найден файл X\nДата");
    EXPECT_EQ(go_on, c.continue_text);
  }
}

// The worker's side of the progress window, scripted.
class ScriptedSource : public ProgressSource {
 public:
  int32_t position = 0;
  std::string caption;
  int pauses = 0, resumes = 0, cancels = 0;
  void ReadProgress(int32_t& p, std::string& c) override {
    p = position;
    c = caption;
  }
  void PauseWorker() override { ++pauses; }
  void ResumeWorker() override { ++resumes; }
  void RequestCancel() override { ++cancels; }
  bool LibrariesAsking() override { return false; }
  void SuspendLibraries() override {}
  void ResumeLibraries() override {}
};

TEST_F(Dialogs, ProgressWindowCopiesOnTimerAndCancelsOnYes) {
  Open(true);
  ScriptedSource source;
  source.position = 250;
  source.caption = "Extracting base.zip";
  front->CreateProgress(source);
  front->ShowProgress();
  qt::TInstProcWindow* window = front->ProgressWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), "Installation of system Velmora test");
  EXPECT_EQ(window->findChild<QPushButton*>("BtnCancel")->text().toStdString(), "Cancel");
  auto* bar = window->findChild<QProgressBar*>("ProgressBar");
  auto* label = window->findChild<QLabel*>("ProcessMesLabel");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 100; }, 2000)) << "above 100 shows full";
  EXPECT_EQ(label->text().toStdString(), "Extracting base.zip");

  boxes.QueueAnswer(platform::kIdNo);
  boxes.QueueAnswer(platform::kIdYes);
  QTest::mouseClick(window->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  EXPECT_EQ(source.cancels, 0);
  QTest::mouseClick(window->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  EXPECT_EQ(source.cancels, 1);
  EXPECT_EQ(source.pauses, 2);
  EXPECT_EQ(source.resumes, 2);
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[1], std::string(kAbortQuestionEnglish));

  front->HideProgress();
  EXPECT_FALSE(window->isVisible());
  source.caption = "Hidden";
  QTest::qWait(450);
  EXPECT_EQ(label->text().toStdString(), "Extracting base.zip") << "a hidden window is not updated";
  front->ShowProgress();
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == QStringLiteral("Hidden"); }, 2000));
  front->FreeProgress();
  EXPECT_EQ(front->ProgressWindow(), nullptr);
  QTest::qWait(250);  // the freed window's timer never reads the source again
}

// The close box hid the progress window for good (no progress, no Cancel: only killing the
// process ended the run), and Escape did nothing: both ask the Cancel question now, and the
// window stays whatever the answer.
TEST_F(Dialogs, ProgressWindowsCloseBoxAndEscapeAskTheCancelQuestion) {
  Open(false);
  ScriptedSource source;
  front->CreateProgress(source);
  front->ShowProgress();
  qt::TInstProcWindow* window = front->ProgressWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  boxes.QueueAnswer(platform::kIdNo);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(source.cancels, 0);
  boxes.QueueAnswer(platform::kIdYes);
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(source.cancels, 1);
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[0], "Установка не закончена.\r\nСистема будет установлена некорректно.\r\n"
                           "\r\nПрервать установку?");
  EXPECT_EQ(boxes.shown()[1].text, boxes.shown()[0].text);
  EXPECT_EQ(source.pauses, 2);
  EXPECT_EQ(source.resumes, 2);
  front->FreeProgress();
}

// The wizard's close box ended the run as a failure while Exit ended it as cancelled.
TEST_F(Dialogs, WizardsCloseBoxIsTheExitButton) {
  Open(true);
  Click("BtnNext");
  EXPECT_TRUE(Window().close());
  EXPECT_TRUE(wizard->Closed);
  EXPECT_TRUE(wizard->Cancelled);
  EXPECT_TRUE(front->BackgroundClosed());
}

TEST_F(Dialogs, UrlLabelOpensTheAddressWithHttpInFrontOrSaysWhyNot) {
  Open(true, "Company URL=www.example.org\\\r\nCompany Name=Example\r\n");
  auto* url = Find<QLabel>("Label12");
  EXPECT_EQ(url->text().toStdString(), "URL:  www.example.org");
  EXPECT_EQ(Text("Label9"), "Example");
  QTest::mouseClick(url, Qt::LeftButton);
  ASSERT_EQ(opened_urls.size(), 1u);
  EXPECT_EQ(opened_urls[0].toStdString(), "http://www.example.org");
  EXPECT_TRUE(boxes.shown().empty());

  // A desktop without a web browser: the user is told, not only the terminal.
  browser_found = false;
  QTest::mouseClick(url, Qt::LeftButton);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0],
            "Cannot open http://www.example.org: no web browser was found on this computer");
  EXPECT_EQ(boxes.shown()[0].flags, platform::kMbTaskModal | platform::kMbIconError);
}

// WCAG's contrast ratio of two colours, 1 (none) to 21 (black on white).
double Contrast(QColor a, QColor b) {
  auto luminance = [](QColor c) {
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The company and the address are written over the left picture in blue: they must stand out
// from the picture under every pixel of their text, and end inside it. The address is one
// line, never broken inside (it once read "http://www." over "velmora.example/"); one too
// long for the picture even in the smallest font is cut short rather than broken.
TEST_F(Dialogs, CompanyAndAddressAreReadableAndInsideThePicture) {
  struct Case {
    bool english;
    const char* params;
    bool fits;
  } cases[] = {
      {false, "Company URL=http://www.velmora.example/\r\nCompany Name=Velmora Software\r\n", true},
      {true, "Company URL=http://www.velmora-software.example/downloads/\r\n"
             "Company Name=Velmora Software Group\r\n", false},
      {true, "", true},
  };
  for (const Case& c : cases) {
    Open(c.english, c.params);
    auto* image = Find<QLabel>("Image");
    const QImage picture = image->pixmap().toImage();
    const QRect inside(image->mapTo(&Window(), QPoint(0, 0)), image->size());
    for (const char* name : {"Label9", "Label10", "Label11", "Label12"}) {
      auto* label = Find<QLabel>(name);
      const QRect rect(label->mapTo(&Window(), QPoint(0, 0)), label->size());
      EXPECT_TRUE(inside.contains(rect)) << name << " " << c.params;
      const QString text = label->text();
      if (c.fits) {
        EXPECT_FALSE(text.contains(QChar(0x2026))) << name << " cut short";
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << name << " on two lines: " << text.toStdString();
      }
      const QStringList lines = text.split(QLatin1Char('\n'));
      for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].endsWith(QLatin1Char('/')) || lines[i].endsWith(QLatin1Char('.')) ||
                     lines[i].endsWith(QLatin1Char('-')))
            << name << " broken inside the address: " << text.toStdString();
      }
    }
    for (const char* name : {"Label9", "Label12"}) {
      auto* label = Find<QLabel>(name);
      const QColor ink = label->palette().color(QPalette::WindowText);
      const QRect rect = label->geometry().translated(-image->pos());
      // Beyond the picture's own pixels the panel shows the window's ground.
      const QColor ground = Window().palette().color(QPalette::Window);
      double worst = 21;
      for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
          const QColor under = picture.valid(x, y) ? picture.pixelColor(x, y) : ground;
          worst = std::min(worst, Contrast(ink, under));
        }
      }
      EXPECT_GE(worst, 4.5) << name << " " << label->text().toStdString() << " at "
                            << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                            << rect.height();
    }
    Shot("company-labels-" + std::to_string(&c - cases));
    CloseRun();
  }
}

// The background is drawn as its picture, neither greyed by the disabled window nor stretched
// out of shape: scaled to cover the screen and cut evenly at the sides that overflow.
TEST_F(Dialogs, BackgroundPictureCoversTheWindowUngreyedAndInShape) {
  struct Case {
    QSize picture, window;
    QRect shown;
  } cases[] = {
      {{640, 480}, {1280, 1024}, {20, 0, 600, 480}},
      {{640, 480}, {1600, 900}, {0, 60, 640, 360}},
      {{640, 480}, {640, 480}, {0, 0, 640, 480}},
      {{153, 327}, {1280, 1024}, {0, 102, 153, 122}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qt::TBackImage::SourceRect(c.picture, c.window), c.shown) << c.window.width();
  }

  Open(false);
  qt::TBackGrndWindow& window = *front->BackgroundWindow();
  EXPECT_FALSE(window.isEnabled()) << "the backdrop takes no input";
  auto* back = window.findChild<qt::TBackImage*>("BackImage");
  ASSERT_NE(back, nullptr);
  back->resize(1280, 1024);
  const QImage shown = back->grab().toImage();
  const QImage picture = back->Picture().toImage();
  // The middle of the screen shows the middle of the picture in its own colour.
  const QColor expected = picture.pixelColor(picture.width() / 2, picture.height() / 2);
  const QColor got = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  EXPECT_LE(std::abs(got.red() - expected.red()) + std::abs(got.green() - expected.green()) +
                std::abs(got.blue() - expected.blue()),
            12)
      << got.name().toStdString() << " instead of " << expected.name().toStdString();
  SaveScreenshot(window, prefix + "background");
}

TEST_F(Dialogs, EscapedExceptionIsShownAsClassAndMessage) {
  Open(true);
  front->Guard([] { throw EInOutError("disk gone"); });
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "EInOutError : disk gone");
  EXPECT_EQ(boxes.shown()[0].flags, platform::kMbTaskModal | platform::kMbIconError);
  EXPECT_TRUE(Window().isVisible()) << "the run goes on";
}

// The program entry holds the front end through its application base; asking it for its
// windows then must not need a shared pointer of its own type (it aborted the program).
TEST(QtFrontEnd, WindowsWorkWhenOwnedThroughTheApplicationBase) {
  std::shared_ptr<TSetupApplication> application = std::make_unique<qt::TQtFrontEnd>();
  std::shared_ptr<FrontEnd> windows = application->Windows();
  EXPECT_EQ(windows.get(), dynamic_cast<FrontEnd*>(application.get()));
  auto owned = std::make_shared<qt::TQtFrontEnd>();
  EXPECT_EQ(owned->Windows().get(), static_cast<FrontEnd*>(owned.get()));
  EXPECT_EQ(owned.use_count(), 1) << "the shared copy was released";
}

}  // namespace
}  // namespace vlm::testing
