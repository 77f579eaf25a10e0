// The launcher menu of the distribution medium: reads "Run.inf" and starts its programs.
#include <QApplication>
#include <QScreen>

#include "install/qt/launcher_window.h"
#include "install/qt/started_programs.h"
#include "install/run_list.h"
#include "platform/directories.h"
#include "platform/message_box.h"
#include "platform/qt/qt_message_box.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Every text of the launcher is Russian, its boxes' own words too.
  vlm::platform::QtMessageBoxHandler boxes([] { return vlm::platform::BoxLanguage::kRussian; });
  vlm::platform::SetMessageBoxHandler(&boxes);

  vlm::launcher::TRunList list;
  if (!list.LoadRunFile("Run.inf", vlm::platform::GetCurrentDirectory())) {
    vlm::platform::MessageBox("Ошибка загрузки файла Run.inf",
                              "Ошибка",
                              vlm::platform::kMbTaskModal | vlm::platform::kMbIconError);
    return 1;
  }
  // The limits are the screen's, panels and task bars included.
  QRect screen = app.primaryScreen() ? app.primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
  // The programs it starts are taken back as they end, not left as zombies while the menu
  // stays open.
  vlm::launcher::TStartedPrograms started;
  vlm::launcher::TForm1 window(list, screen.size(),
                               [&started](const std::string& command, const std::string& dir) {
                                 return started.Start(command, dir);
                               });
  window.CentreOn(screen);
  QObject::connect(&window, &vlm::launcher::TForm1::exitRequested, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  int status = app.exec();
  vlm::platform::SetMessageBoxHandler(nullptr);
  return status;
}
