// The launcher's window driven with Qt's test tools: size, shortened captions, clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "install/qt/launcher_window.h"
#include "install/qt/started_programs.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_machine.h"

namespace vlm::launcher {
namespace {

TRunList Menu(int entries, const std::string& extra = "") {
  TRunList list;
  std::string text = "FORMCAPTION=Velmora\r\n" + extra;
  for (int i = 0; i < entries; ++i) text += "Entry " + std::to_string(i) + "=setup.exe\r\n";
  list.ParseText(text, "Z:\\cd");
  return list;
}

TEST(LauncherWindow, HeightForNoneOneAndTwentyEntries) {
  for (auto [entries, height] : {std::pair{0, 210}, {1, 210}, {20, 570}}) {
    TRunList list = Menu(entries);
    TForm1 window(list, QSize(1280, 1024), [](auto&, auto&) { return true; });
    window.show();
    EXPECT_EQ(window.frameGeometry().height(), height) << entries;
    EXPECT_EQ(window.buttons().size(), entries);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    testing::SaveScreenshot(window, "launcher-" + std::to_string(entries));
  }
}

TEST(LauncherWindow, WideCaptionIsCutAndStillRunsItsEntry) {
  TRunList list = Menu(0, std::string(200, 'W') + "=wide.exe\r\n");
  std::string started;
  TForm1 window(list, QSize(800, 600), [&](const std::string& cmd, const std::string&) {
    started = cmd;
    return true;
  });
  window.show();
  QPushButton* button = window.buttons().at(0);
  EXPECT_TRUE(button->text().endsWith(QStringLiteral("...")));
  EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()),
            window.layout().TextWidth + 10);
  EXPECT_EQ(button->width(), window.layout().ButtonWidth);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(started, "\"Z:\\cd\\wide.exe\"");
}

// Boxes answered at once, noting the cursor the launcher's window shows while each is up.
class CursorNotingBoxes : public platform::ScriptedMessageBox {
 public:
  QWidget* window = nullptr;
  std::vector<Qt::CursorShape> cursors;
  int Show(const std::string& text, const std::string& title, uint32_t flags) override {
    cursors.push_back(window->cursor().shape());
    return ScriptedMessageBox::Show(text, title, flags);
  }
};

TEST(LauncherWindow, FailedStartShowsTheErrorUnderTheHourglassAndExitEntryCloses) {
  CursorNotingBoxes boxes;
  platform::SetMessageBoxHandler(&boxes);
  TRunList list = Menu(1, "Quit=%EXIT%\r\n");
  TForm1 window(list, QSize(1280, 1024), [](auto&, auto&) { return false; });
  boxes.window = &window;
  QSignalSpy exits(&window, &TForm1::exitRequested);
  window.show();
  QTest::mouseClick(window.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Ошибка запуска установки Entry 0");
  EXPECT_EQ(boxes.shown()[0].title, "Ошибка");
  // The hourglass goes only once the error has been seen.
  EXPECT_EQ(boxes.cursors, std::vector<Qt::CursorShape>{Qt::WaitCursor});
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(window.findChild<QPushButton*>("Button0"), Qt::LeftButton);
  EXPECT_EQ(exits.count(), 1);
  EXPECT_EQ(boxes.shown().size(), 1u) << "an exit entry shows nothing";
  platform::SetMessageBoxHandler(nullptr);
}

// The consent prompt of an administrator's program, refused: the user's own answer, so the
// menu stays without an error box.
TEST(LauncherWindow, ARefusedConsentShowsNoError) {
  CursorNotingBoxes boxes;
  platform::SetMessageBoxHandler(&boxes);
  TRunList list = Menu(1, "");
  TForm1 window(list, QSize(1280, 1024), [](auto&, auto&) {
    platform::SetLastError(platform::ErrorCode::kCancelled);
    return false;
  });
  boxes.window = &window;
  window.show();
  QTest::mouseClick(window.findChild<QPushButton*>("Button0"), Qt::LeftButton);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
  platform::SetMessageBoxHandler(nullptr);
}

// A keyboard user starts on the first entry; Tab moves on and Enter (either key) runs the
// focused entry.
TEST(LauncherWindow, FirstEntryHasTheFocusAndEnterRunsTheFocusedEntry) {
  TRunList list = Menu(0, "First=first.exe\r\nSecond=second.exe\r\n");
  std::vector<std::string> started;
  TForm1 window(list, QSize(1280, 1024), [&](const std::string& cmd, const std::string&) {
    started.push_back(cmd);
    return true;
  });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_EQ(QApplication::focusWidget(), window.buttons().at(0));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), window.buttons().at(1));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  EXPECT_EQ(started, (std::vector<std::string>{"\"Z:\\cd\\first.exe\"", "\"Z:\\cd\\second.exe\""}));
}

// The window's sizes are its outer ones: the frame and title bar come out of them, not on top.
TEST(LauncherWindow, FrameFitsInsideTheComputedSize) {
  TRunList list = Menu(5);
  TForm1 window(list, QSize(1280, 1024), [](auto&, auto&) { return true; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QMargins frame = window.windowHandle()->frameMargins();
  ASSERT_FALSE(frame.isNull()) << "the platform shows no frame to fit";
  EXPECT_EQ(window.frameGeometry().size(), QSize(window.layout().Width, window.layout().Height));
  EXPECT_EQ(window.height(), window.layout().Height - frame.top() - frame.bottom());
}

// A finished setup stayed a zombie until the launcher ended: each started program is taken
// back once it ends, while the menu stays open and the others run on.
TEST(LauncherWindow, StartedProgramsAreTakenBackAsTheyEnd) {
  testing::TempMachine machine;
  TStartedPrograms started;
  ASSERT_TRUE(started.Start("Z:\\bin\\sh -c \"exit 3\"", ""));
  ASSERT_TRUE(started.Start("Z:\\bin\\sleep 2", ""));
  EXPECT_EQ(started.Running(), 2u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return started.Running() == 1; }, 1800))
      << "the ended program was not taken back";
  EXPECT_FALSE(started.Start("Z:\\no\\such\\program.exe", ""));
  EXPECT_EQ(started.Running(), 1u) << "the one still running is left alone";
  EXPECT_TRUE(QTest::qWaitFor([&] { return started.Running() == 0; }, 6000));
}

}  // namespace
}  // namespace vlm::launcher

int main(int argc, char** argv) {
  // Offscreen unless a display platform is asked for (QT_QPA_PLATFORM=xcb under Xvfb to keep
  // screenshots); test discovery at build time runs this without any display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
