// Shared pieces of the GUI tests: a temporary machine with a small medium (setup.idf and two
// archives made with zip), the Qt front end over the real wizard and worker, boxes answered
// by a scripted message box, and helpers that find widgets by name and click them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "platform/emulated/path_map.h"
#include "platform/message_box.h"
#include "setup/engine/engine_steps.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/run_state.h"
#include "setup/ui/back_grnd.h"
#include "setup/ui/inst_dlg.h"
#include "setup/ui/qt/back_grnd_window.h"
#include "setup/ui/qt/inst_dlg_window.h"
#include "setup/ui/qt/qt_front_end.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {

// Tools has two parts, so that a toggle shows the propagation to and from a parent.
// Archive sizes: base 10000 bytes, viewer 20000, editor 30000.
inline constexpr char kGuiMediumIdf[] =
    "[Params]\r\nSystem name=Velmora test\r\n%PARAMS%"
    "[Language]\r\nLanguage=%LANGUAGE%\r\n"
    "[SubSystems]\r\nBase=1\r\nTools=2\r\nViewer=3\r\nEditor=4\r\n"
    "[Base]\r\nParent=0\r\nArchive=base.zip\r\nShort name=Base\r\nFull name=The base\r\n%BASE%"
    "[Tools]\r\nParent=0\r\nShort name=Tools\r\nFull name=The tools\r\n"
    "[Viewer]\r\nParent=2\r\nViewParent=2\r\nArchive=viewer.zip\r\nShort name=Viewer\r\nFull name=The viewer\r\n"
    "[Editor]\r\nParent=2\r\nViewParent=2\r\nArchive=editor.zip\r\nShort name=Editor\r\nFull name=The editor\r\n";

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vlm::Run() = RunState();
    Dispatcher::Instance().BindToCurrentThread();
    platform::SetMessageBoxHandler(&boxes);
    medium = machine.Scratch("medium");
    Shell("cd '" + medium + "' && head -c 10000 /dev/urandom > base.dat && zip -q base.zip base.dat"
          " && head -c 20000 /dev/urandom > viewer.dat && zip -q viewer.zip viewer.dat"
          " && head -c 30000 /dev/urandom > editor.dat && zip -q editor.zip editor.dat"
          " && rm base.dat viewer.dat editor.dat");
    // A medium carries the programs an installation copies for its uninstall entry; without
    // them the installation could not be removed the registered way, and would not be done.
    WriteFileBytes(medium + "/setup.exe", "setup program");
    WriteFileBytes(medium + "/vlmuinst.exe", "uninstaller");
    vlm::Run().StartDir = platform::WindowsPathOf(medium);
    saved_cwd = std::filesystem::current_path();
    std::filesystem::current_path(medium);
  }

  void TearDown() override {
    if (front) {
      // A test that failed half-way leaves the wizard open: close it like the Exit button.
      if (wizard && !wizard->Closed && !wizard->WorkerStarted) wizard->Close();
      if (wizard && wizard->WorkerStarted) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return wizard->Closed; }, 20000));
      }
    }
    SetFrontEnd(nullptr);
    front.reset();
    wizard.reset();
    background.reset();
    std::filesystem::current_path(saved_cwd);
    platform::SetMessageBoxHandler(nullptr);
    vlm::Run().SetupIDF = nullptr;
    vlm::Run() = RunState();
  }

  static void Shell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Writes setup.idf (extra Params lines, extra lines of Base) and opens the windows.
  void Open(bool english, const std::string& params = "", const std::string& base = "") {
    std::string text = kGuiMediumIdf;
    auto put = [&](const std::string& key, const std::string& value) {
      text.replace(text.find(key), key.size(), value);
    };
    put("%PARAMS%", params);
    put("%LANGUAGE%", english ? "English" : "Russian");
    put("%BASE%", base);
    WriteFileBytes(medium + "/setup.idf", "\xEF\xBB\xBFIDF-CPS-text\r\n\r\n" + text);  // UTF-8, marked
    idf = std::make_unique<TIDFTextFile>();
    ASSERT_TRUE(idf->LoadFromFile("setup.idf"));
    vlm::Run().SetupIDF = idf.get();
    vlm::Run().Language = english ? 1 : 0;
    vlm::Run().LicenceFileName = "licence.txt";
    prefix = english ? "en-" : "ru-";
    front = std::make_shared<qt::TQtFrontEnd>();
    front->UrlOpener = [this](const QString& url) {
      opened_urls.push_back(url);
      return browser_found;
    };
    SetFrontEnd(front);
    background = std::make_unique<TfmBackGrnd>();
    wizard = std::make_unique<TfmInstDlg>(*front, MakeStandardEngineSteps);
    background->UpdateCaptions();
    front->Start(*background, *wizard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().isVisible(); }, 5000));
  }

  // Closes the windows of the run that ended, so that Open starts the next one.
  void CloseRun() {
    SetFrontEnd(nullptr);
    front.reset();
    wizard.reset();
    background.reset();
    boxes = platform::ScriptedMessageBox();
  }

  qt::TInstDlgWindow& Window() { return *front->WizardWindow(); }

  template <typename W = QWidget>
  W* Find(const char* name) {
    W* widget = Window().findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  void Click(const char* button) {
    auto* widget = Find<QPushButton>(button);
    ASSERT_TRUE(widget && widget->isVisible()) << button;
    QTest::mouseClick(widget, Qt::LeftButton);
  }

  // A radio button takes clicks on its circle and text only: click the circle.
  void ClickRadio(const char* name) {
    QWidget* radio = Find(name);
    ASSERT_TRUE(radio && radio->isVisible()) << name;
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
  }

  // Types text as key presses; QTest's key names cover ASCII only.
  static void Type(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }

  std::string Page() {
    return Find<QStackedWidget>("nbScreens")->currentWidget()->objectName().toStdString();
  }

  std::string Text(const char* name) {
    QWidget* widget = Find(name);
    const QVariant text = widget ? widget->property("text") : QVariant();
    if (text.isValid()) return text.toString().toStdString();
    return widget ? widget->property("plainText").toString().toStdString() : "";
  }

  void Shot(const std::string& name) { SaveScreenshot(Window(), prefix + name); }

  // Runs `action` once a top-level window named `name` shows (a modal dialog runs its own
  // loop, so the test acts on it from a timer).
  static void WhenShown(const char* name, std::function<void(QWidget&)> action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name, action] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
          timer->stop();
          timer->deleteLater();
          action(*widget);
          return;
        }
      }
    });
    timer->start();
  }

  // The texts of the boxes shown so far, as UTF-8.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.shown()) texts.push_back(box.text);
    return texts;
  }

  // Whether a file of this name lies anywhere under the host directory.
  static bool HasFile(const std::string& dir, const std::string& name) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().filename() == name) return true;
    }
    return false;
  }

  TempMachine machine;
  std::string medium;
  std::filesystem::path saved_cwd;
  platform::ScriptedMessageBox boxes;
  std::unique_ptr<TIDFTextFile> idf;
  std::shared_ptr<qt::TQtFrontEnd> front;
  std::unique_ptr<TfmBackGrnd> background;
  std::unique_ptr<TfmInstDlg> wizard;
  std::vector<QString> opened_urls;
  bool browser_found = true;  // what the desktop's URL opener answers
  std::string prefix;
};

}  // namespace vlm::testing
