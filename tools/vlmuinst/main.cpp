// vlmuinst PATH\uninst.idf: starts the program the uninstall definition names with its
// parameter, in the program's own directory, waits for it, and exits with its status; after
// a completed uninstallation it removes what setup could not remove while it ran. When the
// definition or the program is gone, it finishes the removal itself (uninstaller.h).
//
// A windowed program on Windows: it says what it has to say in a message box in the
// installation's language, never in a console window that closes before anyone reads it.
// In an unattended run (VLM_ANSWERS set, as for setup) there is nobody to click: the text
// goes to the setup log and, when the program has a console, to standard error or output.
// Every text is logged (in English) to the setup log, vlminst.log in the temporary
// directory.
//
// Exit status: the started program's; else 0 when the removal is finished (or there was
// nothing left to remove), 1 when it is incomplete, 2 for a bad command line or a
// definition that cannot be used.
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/log_file.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "tools/vlmuinst/uninstaller.h"

namespace {

namespace u = vlm::uninstaller;

constexpr int kDone = 0;
constexpr int kIncomplete = 1;
constexpr int kUsage = 2;

// How this run talks to the user.
class TReporter {
 public:
  TReporter() {
    const auto answers = vlm::platform::GetHostVariable("VLM_ANSWERS");
    unattended_ = answers && !answers->empty();
  }
  void SetLanguage(int language) { language_ = language; }

  void Tell(const u::TMessage& message, bool error) {
    vlm::LogLine(" vlmuinst: " + message.English);
    const std::string& text = language_ == 1 ? message.English : message.Russian;
    const auto kind = error ? vlm::platform::TextKind::kError : vlm::platform::TextKind::kInformation;
    if (unattended_) {
      vlm::platform::WriteProgramText("vlmuinst: " + text, kind);
      return;
    }
    vlm::platform::MessageBox(text, "",
                              vlm::platform::kMbTaskModal | (error ? vlm::platform::kMbIconError
                                                                   : vlm::platform::kMbIconInformation));
  }

 private:
  bool unattended_ = false;
  int language_ = 0;
};

// The setup log, appended to as setup does; a log that cannot be written costs nothing
// but its lines.
void OpenLog() {
  try {
    vlm::RunState& run = vlm::Run();
    run.LogFile = std::make_unique<vlm::TLogFile>();
    std::string name = vlm::platform::GetTempPath();
    if (!name.empty() && name.back() != '\\') name += '\\';
    run.LogFile->SetFileName(name + "vlminst.log");
    run.LogFile->WriteHeader = false;
    run.LogFile->WriteLine("");
  } catch (const std::exception&) {
    vlm::Run().LogFile.reset();
  }
}

int Uninstall(const std::string& path, TReporter& reporter) {
  u::UninstallCommand command;
  u::TMessage error;
  const bool definition = vlm::platform::FileExists(path);
  if (definition && !u::ReadUninstallCommand(path, &command, &error)) {
    reporter.Tell(error, true);
    return kUsage;
  }
  if (definition && vlm::platform::FileExists(command.FileName)) {
    vlm::platform::StartupInfo startup;
    startup.current_directory = command.Directory;
    vlm::platform::Process process;
    if (!vlm::platform::CreateProcess(command.CommandLine, startup, &process)) {
      reporter.Tell({"Не удалось запустить " + command.CommandLine,
                     "cannot start " + command.CommandLine},
                    true);
      return kUsage;
    }
    vlm::LogLine(" vlmuinst: started " + command.CommandLine);
    process.Wait();
    // Setup has shown its own messages; its status is the run's.
    const int status = static_cast<int>(process.exit_code());
    vlm::LogLine(" vlmuinst: " + command.FileName + " ended with status " + std::to_string(status));
    if (status == 0) u::FinishCompletedUninstallation(path);
    return status;
  }
  if (u::DirectoryOf(path).empty()) {
    reporter.Tell({"Файл удаления " + path + " не найден",
                   "uninstall definition " + path + " does not exist"},
                  true);
    return kUsage;
  }
  // The definition or the setup copy is gone: an uninstallation that got that far, or an
  // installation that is gone already.
  u::TMessage message;
  switch (u::FinishWithoutSetup(path, &message)) {
    case u::TFinish::kFinished:
    case u::TFinish::kAlreadyGone:
      reporter.Tell(message, false);
      return kDone;
    case u::TFinish::kIncomplete:
      reporter.Tell(message, true);
      return kIncomplete;
  }
  return kIncomplete;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = vlm::platform::ProgramArguments(argc, argv);
  OpenLog();
  vlm::Dispatcher::Instance().BindToCurrentThread();
  TReporter reporter;
  if (args.size() < 2) {
    reporter.Tell({"Использование: vlmuinst ПУТЬ\\uninst.idf",
                   "usage: vlmuinst PATH\\uninst.idf"},
                  true);
    return kUsage;
  }
  // A path with blanks may arrive split; it is one path.
  std::string path;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!path.empty()) path += ' ';
    path += args[i];
  }
  reporter.SetLanguage(u::InstallationLanguage(path));
  vlm::LogLine(" vlmuinst " + path);
  const int status = Uninstall(path, reporter);
  vlm::Run().LogFile.reset();
  return status;
}
