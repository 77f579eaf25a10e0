// MakeQtApplication: the Qt front end of the setup program, with its application object.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/qt/qt_message_box.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "setup/ui/qt/qt_front_end.h"

namespace vlm {
namespace {

// The application object: an exception that escapes an event handler goes to the front
// end's handler (the background's LogException) and the loop goes on.
class TSetupQApplication : public QApplication {
 public:
  TSetupQApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  std::function<void(const std::function<void()>&)> guard;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!guard) return QApplication::notify(receiver, event);
    bool result = false;
    guard([&] { result = QApplication::notify(receiver, event); });
    return result;
  }
};

// Qt's own remarks ("Unable to detect a web browser", a font not found) go to the log, not to
// setup's console, which shows setup's lines only. Before the log exists they are dropped, but
// for a fatal one, which ends the program and is told on stderr.
void QtMessageToLog(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "setup: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    return;
  }
  if (type == QtDebugMsg) return;
  LogLine(" Qt: " + message.toStdString());
}

// Installed before the application object (it may remark on the display already) and taken
// back after it.
struct TQtMessagesToLog {
  TQtMessagesToLog() : previous(qInstallMessageHandler(QtMessageToLog)) {}
  ~TQtMessagesToLog() { qInstallMessageHandler(previous); }
  QtMessageHandler previous;
};

// The application object is made first and goes last, after every window of the front end.
struct TApplicationHolder : TQtMessagesToLog {
  TApplicationHolder(int argc, char** argv) : argc_(argc), app(argc_, argv) {}
  int argc_;
  TSetupQApplication app;
};

class TQtProgram : private TApplicationHolder, public qt::TQtFrontEnd {
 public:
  TQtProgram(int argc, char** argv) : TApplicationHolder(argc, argv) {
    app.guard = [this](const std::function<void()>& handler) { Guard(handler); };
    // The run ends when the background closes, not when the last window goes: closing
    // the progress window only hides it, and a closing application would end every
    // dialog's loop with it.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::SetMessageBoxHandler(&boxes_);
  }
  ~TQtProgram() override {
    platform::SetMessageBoxHandler(nullptr);
    app.guard = nullptr;
  }

 private:
  platform::QtMessageBoxHandler boxes_{[] {
    return Run().Language == 1 ? platform::BoxLanguage::kEnglish : platform::BoxLanguage::kRussian;
  }};
};

bool HasDisplay(std::string* why_not) {
  const char* platform_name = std::getenv("QT_QPA_PLATFORM");
  if (platform_name && *platform_name) return true;  // the user chose the platform
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x && *x) || (wayland && *wayland)) return true;
  *why_not = "no display is available (DISPLAY and WAYLAND_DISPLAY are not set)";
  return false;
}

}  // namespace

std::unique_ptr<TSetupApplication> MakeQtApplication(int& argc, char** argv,
                                                     std::string* why_not) {
  std::string reason;
  if (!HasDisplay(&reason)) {
    if (why_not) *why_not = reason;
    return nullptr;
  }
  return std::make_unique<TQtProgram>(argc, argv);
}

}  // namespace vlm
